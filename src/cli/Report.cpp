#include "cli/Subcommands.h"

#include "paint/QtTextMeasure.h"
#include "paint/ReportPainter.h"
#include "reports/FixedReports.h"
#include "reports/LocationFilter.h"
#include "reports/ReportDocument.h"
#include "reports/WizardReport.h"
#include "shell/Dates.h"
#include "shell/IniFile.h"
#include "shell/Text.h"
#include "store/Table.h"

#include <QGuiApplication>

#include <memory>
#include <optional>

namespace qv::cli {
namespace {

constexpr const char* Usage =
    "report location|description|category|rating|keyword|categories --pdf OUT.pdf\n"
    "       qv report wizard --columns C[,C...] [--order O] [--query EXPR] [--text T] "
    "--pdf OUT.pdf";

// Qt's own notes (a missing runtime directory and the like) are no business of the user's.
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fputs((message.toStdString() + '\n').c_str(), stderr);
    }
}

// Fonts need a GUI application; qv has no windows, so it runs on the offscreen platform.
std::unique_ptr<QGuiApplication> startFonts() {
    // The handler goes in first so that messages from Qt's own startup are filtered too.
    qInstallMessageHandler(quietQt);
    // Qt picks its platform while the application object is constructed, so the variable must be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static rather than locals that end with this function.
    static int argc = 1;
    static char name[] = "qv";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// A sort choice by its name, or an order expression.
std::optional<std::vector<reports::OrderTerm>> orderOf(CliContext& context, const std::string& order) {
    // Without a matching sort choice the text itself is parsed as the expression. The error
    // message quotes what the user typed, not the expression it was replaced by.
    std::string expression = order;
    for (const auto& choice : reports::sortChoices()) {
        if (shell::equalsIgnoringCase(order, choice.description)) {
            expression = choice.order;
        }
    }
    auto terms = reports::parseOrder(expression);
    if (!terms.ok()) {
        context.err << "qv report: invalid order \"" << order << "\": " << terms.error().text() << '\n';
        return std::nullopt;
    }
    return std::move(terms).value();
}

// The wizard's report of the chosen columns, order and query; nothing (with the reason told) when a
// choice is not sound.
std::unique_ptr<reports::ReportDocument> wizardDocument(CliContext& context, const Arguments& arguments,
                                                        const reports::TextMeasure& measure) {
    reports::WizardChoices choices;
    choices.columns = reports::columnList(arguments.option("columns", ""));
    if (choices.columns.empty()) {
        context.err << "qv report: the wizard needs --columns\n";
        return nullptr;
    }
    // The first unknown name stops the command, so the layout and source below see only columns
    // that exist.
    for (const auto& column : choices.columns) {
        if (reports::findWizardField(column) == nullptr) {
            context.err << "qv report: unknown column \"" << column << "\"\n";
            return nullptr;
        }
    }
    const auto terms = orderOf(context, arguments.option("order", "Site Location"));
    if (!terms) {
        return nullptr;
    }
    auto& locations = context.session.locations();
    store::TableUse use(locations);
    const auto filter = reports::locationFilter(context.session, arguments.option("query", ""));
    if (!filter.ok()) {
        context.err << "Query Error: " << filter.error().text() << '\n';
        return nullptr;
    }
    const auto fields = choices.fields();
    return std::make_unique<reports::ReportDocument>(
        reports::wizardLayout(fields, arguments.option("text", ""), shell::shortDate(context.clock.today()),
                              measure),
        reports::wizardSource(fields, filter.value(), *terms));
}

} // namespace

int runReport(CliContext& context, const Arguments& arguments) {
    const auto pdf = arguments.option("pdf");
    if (arguments.positional().size() != 1 || !pdf || pdf->empty()) {
        return usageError(context, Usage);
    }
    const auto& name = arguments.positional().front();
    const bool wizard = shell::equalsIgnoringCase(name, "wizard");
    const auto* fixed = reports::findFixedReport(name);
    if (!wizard && fixed == nullptr) {
        context.err << "qv report: unknown report \"" << name
                    << "\" (location, description, category, rating, keyword, categories or wizard)\n";
        return ExitUsage;
    }
    const auto application = startFonts();
    const paint::QtTextMeasure measure;
    auto document =
        wizard ? wizardDocument(context, arguments, measure)
               : std::make_unique<reports::ReportDocument>(reports::fixedReportLayout(fixed->report),
                                                           reports::fixedReportSource(fixed->report));
    if (!document) {
        return ExitUsage;
    }
    if (document->build(context.session, measure) != reports::ReportDocument::Outcome::Complete) {
        return ExitFailure;
    }
    if (wizard && document->rowCount() == 0) {
        const auto texts = reports::PreviewTexts::read(shell::IniFile(reports::PreviewTexts::FileName));
        context.errors.show({.caption = texts.nothingToPreviewTitle,
                             .text = reports::PreviewTexts::lines(texts.nothingToPreviewText)});
        return ExitFailure;
    }
    if (const auto error = paint::writeReportPdf(*document, context.session, *pdf)) {
        context.err << "qv report: " << *error << '\n';
        return ExitFailure;
    }
    context.out << *pdf << '\n';
    return ExitSuccess;
}

} // namespace qv::cli
