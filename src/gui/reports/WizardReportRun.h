#pragma once

#include "reports/ReportDocument.h"
#include "reports/WizardReport.h"
#include "store/Session.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace qv::gui {

class ProgramContext;

// What follows the report wizard's choices: the question whether to apply a query and the query
// dialog, the report's generation behind "Generating Report" (Cancel asks whether to stop and
// whether to preview what was made so far), then the preview, or "Nothing to Preview.".
class WizardReportRun final : public QObject {
    Q_OBJECT
public:
    // The run deletes itself when it has ended.
    static WizardReportRun* start(ProgramContext& context, reports::WizardChoices choices);
    // For tests: called on the worker whenever the count of records placed on pages grows.
    static void setRowObserver(std::function<void(std::size_t rows)> observer);

signals:
    // After the preview opened (true) or "Nothing to Preview." was shown (false).
    void ended(bool previewed);

private:
    WizardReportRun(ProgramContext& context, reports::WizardChoices choices);

    void askForQuery();
    void generate(const std::string& query);
    std::shared_ptr<reports::ReportDocument> document(const std::string& query);
    bool askToStop();
    void generated(const std::shared_ptr<reports::ReportDocument>& document,
                   reports::ReportDocument::Outcome outcome);
    void showViewOpenError(const std::string& error);

    ProgramContext& m_context;
    reports::WizardChoices m_choices;
    reports::PreviewTexts m_texts;
    store::Session m_session;
    std::shared_ptr<std::atomic<std::size_t>> m_rows = std::make_shared<std::atomic<std::size_t>>(0);
    bool m_stopAsked = false;
    bool m_partialPreview = false;
};

} // namespace qv::gui
