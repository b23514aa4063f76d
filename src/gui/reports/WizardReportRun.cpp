/*
 * Carries a report from the wizard's choices to its preview. The steps are chained by callbacks:
 * the query question leads, directly or through the query dialog, to the generation, and the
 * progress window's continuation leads to the end step, which emits the result and schedules the
 * run's deletion. The run must therefore outlive both windows' callbacks. The worker fills the
 * document, the outcome and the row count, which are held through shared pointers, while the
 * cancel questions set two flags that the end step reads.
 */
#include "gui/reports/WizardReportRun.h"

#include "gui/reports/QueryWizard.h"
#include "gui/reports/ReportPreview.h"
#include "gui/reports/ReportWizard.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "paint/QtTextMeasure.h"
#include "reports/LocationFilter.h"
#include "reports/QueryFieldList.h"
#include "shell/Dates.h"
#include "shell/IniFile.h"
#include "store/Table.h"

#include <QPrinter>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

using Outcome = reports::ReportDocument::Outcome;
using shell::MessageAnswer;

// The observer lives in a function-local static, so it is created on first use and shared by all
// runs.
std::function<void(std::size_t)>& rowObserver() {
    static std::function<void(std::size_t)> observer;
    return observer;
}

} // namespace

void WizardReportRun::setRowObserver(std::function<void(std::size_t rows)> observer) {
    rowObserver() = std::move(observer);
}

// The first question is asked before this returns, so the caller gets the pointer after the user
// has answered it.
WizardReportRun* WizardReportRun::start(ProgramContext& context, reports::WizardChoices choices) {
    auto* run = new WizardReportRun(context, std::move(choices));
    run->askForQuery();
    return run;
}

// The context is kept by reference and must outlive the run, while the choices and texts are the
// run's own.
WizardReportRun::WizardReportRun(ProgramContext& context, reports::WizardChoices choices)
    : m_context(context)
    , m_choices(std::move(choices))
    , m_texts(reports::PreviewTexts::read(shell::IniFile(reports::PreviewTexts::FileName)))
    , m_session(context.store()) {
    // The printer belongs to the context and outlives this run, so a copy count set earlier would
    // otherwise carry over to this report.
    context.printer().setCopyCount(1);
}

void WizardReportRun::askForQuery() {
    auto& errors = m_context.errors();
    // The field list goes through its stored form and back, so a failure to parse shows here,
    // before a dialog is built on it. The position is zero-based and shown one-based: position 0
    // is reported as "Error# 1".
    const auto fields = reports::QueryFieldList::parse(reports::QueryFieldList::reportFields().storedForm());
    if (!fields.ok()) {
        errors.show({.caption = "Query Wizard Error# " + std::to_string(fields.error().position + 1),
                     .text = "An error has prevented the Query Wizard from initializing."});
        // Without fields there is nothing to build a query from, but the report still runs, with
        // an empty query.
        generate({});
        return;
    }
    const auto answer = errors.show(
        {.caption = "Query Wizard",
         .text = "Would you like to apply a query to this report (answer No to print all records)?",
         .icon = shell::MessageIcon::Exclamation,
         .buttons = shell::MessageButtons::YesNo,
         .defaultAnswer = MessageAnswer::Yes});
    if (answer != MessageAnswer::Yes) {
        generate({});
        return;
    }
    auto* wizard = new QueryWizard(fields.value(), m_choices.query, m_context.frame());
    // An empty optional accepts the expression; otherwise the text is the reason for refusing it.
    // The expression is compiled by the same function that later builds the report's filter, with
    // the locations table in use meanwhile.
    wizard->setValidator([this](const std::string& expression) -> std::optional<std::string> {
        store::TableUse use(m_session.locations());
        const auto compiled = reports::locationFilter(m_session, expression);
        return compiled ? std::nullopt : std::optional<std::string>(compiled.error().text());
    });
    // Shared by the two handlers below. The optional tells a dialog left without confirming (no
    // value) from one confirmed with an empty expression, which is still remembered as the query.
    auto query = std::make_shared<std::optional<std::string>>();
    connect(wizard, &QueryWizard::confirmed, this,
            [query](const QString& expression) { *query = toStd(expression); });
    // A query dialog left without a query prints every location.
    connect(wizard, &QDialog::finished, this, [this, query] {
        if (*query) {
            m_choices.query = **query;
            (void)m_choices.write(m_context.quorvaIni());
        }
        generate(query->value_or(std::string()));
    });
    wizard->open();
}

void WizardReportRun::showViewOpenError(const std::string& error) {
    m_context.errors().show(
        {.caption = "View Open Error",
         .text =
             "Error: (" + error + ") attempting to open the current VIEW. Filter and Range Limits ignored."});
}

// The report over the locations that the query lets through, in the chosen order. What cannot be
// used of either is reported and left out.
std::shared_ptr<reports::ReportDocument> WizardReportRun::document(const std::string& query) {
    // Keeps the locations table in use while the filter and the order are made from it.
    store::TableUse use(m_session.locations());
    auto filter = reports::locationFilter(m_session, query);
    if (!filter.ok()) {
        showViewOpenError(filter.error().text());
        // The replacement must be in place before value() is read below; a failed filter has no
        // value to give. The order is treated the same way, and one failing does not discard the
        // other.
        filter = reports::LocationFilter{};
    }
    auto terms = reports::parseOrder(m_choices.order);
    if (!terms.ok()) {
        showViewOpenError(terms.error().text());
        terms = std::vector<reports::OrderTerm>{};
    }
    const paint::QtTextMeasure measure;
    const auto fields = m_choices.fields();
    return std::make_shared<reports::ReportDocument>(
        reports::wizardLayout(fields, m_choices.reportText, shell::shortDate(m_context.clock().today()),
                              measure),
        reports::wizardSource(fields, filter.value(), terms.value()));
}

void WizardReportRun::generate(const std::string& query) {
    auto document = this->document(query);
    // The table is in use just for the count. The query plays no part in it, so the total is the
    // same whatever filter the report has.
    const std::int64_t total = [this] {
        store::TableUse use(m_session.locations());
        return m_session.locations().count({});
    }();
    auto* progress = new ProcessWindow(m_context, ReportWizard::ProcedureName, toQt(m_texts.progressTitle));
    progress->setUserText(toQt(m_texts.userText));
    // The texts are copied into the callback, so it does not depend on the run. With percent 40
    // and no records it shows "40" and the percent text; with 12 records it shows "12", two spaces
    // and the records text.
    progress->setProgressText([texts = m_texts](int percent, std::int64_t records) {
        if (records == 0) {
            return QString::number(percent) + toQt(texts.percentText);
        }
        return QString::number(records) + u"  "_s + toQt(texts.recordsText);
    });
    progress->setCancelQuestion([this] { return askToStop(); });
    // Starts as Failed, so a work function that ends without storing a result is not taken for one
    // the user stopped.
    auto outcome = std::make_shared<Outcome>(Outcome::Failed);
    progress->setContinuation(
        [this, document, outcome](shell::Response, std::int64_t) { generated(document, *outcome); });
    // The work captures copies and shared pointers rather than the run itself. The observer is
    // copied here too, so changing it later does not affect a report already started.
    progress->run([document, outcome, total, rows = m_rows,
                   observer = rowObserver()](ProcessControl& control) {
        control.setTotal(total);
        const paint::QtTextMeasure measure;
        *outcome = document->build(control.session(), measure,
                                   {.keepGoing =
                                        [&control] {
                                            // Waiting comes first, so that a cancel made during a
                                            // pause is seen as soon as the pause ends.
                                            control.waitWhilePaused();
                                            return !control.cancelled();
                                        },
                                    .progress =
                                        [&control, &rows, &observer](std::size_t read, double) {
                                            // The document reports a running total but advance
                                            // takes a step, so the part already counted is
                                            // subtracted: with 40 done and 43 read, it advances by
                                            // 3.
                                            control.advance(static_cast<std::int64_t>(read) - control.done());
                                            *rows = read;
                                            if (observer) {
                                                observer(read);
                                            }
                                        }});
    });
}

// Stop? And, when pages have been made, preview them? Ignore goes on with the report.
bool WizardReportRun::askToStop() {
    auto& errors = m_context.errors();
    const auto stop = errors.show({.caption = m_texts.cancelTitle,
                                   .text = reports::PreviewTexts::lines(m_texts.cancelText),
                                   .icon = shell::MessageIcon::Question,
                                   .buttons = shell::MessageButtons::YesNo,
                                   .defaultAnswer = MessageAnswer::No});
    if (stop != MessageAnswer::Yes) {
        return false;
    }
    // Cleared on each request to stop, so that an earlier answer cannot decide this one.
    m_partialPreview = false;
    // The count is atomic because the worker writes it while this reads it. With no rows yet there
    // is nothing to preview, and the second question is skipped.
    if (*m_rows > 0) {
        const auto preview = errors.show({.caption = m_texts.partialTitle,
                                          .text = reports::PreviewTexts::lines(m_texts.partialText),
                                          .icon = shell::MessageIcon::Question,
                                          .buttons = shell::MessageButtons::YesNoIgnore,
                                          .defaultAnswer = MessageAnswer::No});
        if (preview == MessageAnswer::Ignore) {
            return false;
        }
        m_partialPreview = preview == MessageAnswer::Yes;
    }
    // Set after both questions, so a No to the first or an Ignore to the second leaves the run as
    // if Cancel had not been pressed.
    m_stopAsked = true;
    return true;
}

void WizardReportRun::generated(const std::shared_ptr<reports::ReportDocument>& document, Outcome outcome) {
    // A read error ends the reading like the end of the records: what was read is shown.
    const bool wanted = m_stopAsked ? m_partialPreview : outcome != Outcome::Stopped;
    // Being wanted is not enough: a report whose query matched no location has no rows and ends in
    // the message below.
    if (wanted && document->rowCount() > 0) {
        (new ReportPreview(m_context, ReportWizard::ProcedureName, document))->start();
        Q_EMIT ended(true);
    } else {
        m_context.errors().show({.caption = m_texts.nothingToPreviewTitle,
                                 .text = reports::PreviewTexts::lines(m_texts.nothingToPreviewText)});
        Q_EMIT ended(false);
    }
    // Deletion is left to the event loop, because this object is still executing and its signal's
    // receivers may still be using it.
    deleteLater();
}

} // namespace qv::gui
