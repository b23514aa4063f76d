/*
 * Builds a fixed report's document under a progress window and opens the print preview once it is
 * complete. The document and the outcome are shared by two lambdas: the work fills them in, the
 * continuation reads them afterwards, and the shared pointers keep both alive for whichever lambda
 * lasts longer.
 */
#include "gui/reports/FixedReportRun.h"

#include "gui/reports/ReportPreview.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "paint/QtTextMeasure.h"
#include "reports/ReportDocument.h"

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr std::int64_t ProgressSteps = 1000;

} // namespace

void openFixedReport(ProgramContext& context, reports::FixedReport report) {
    const auto& info = reports::fixedReportInfo(report);
    auto document = std::make_shared<reports::ReportDocument>(reports::fixedReportLayout(report),
                                                              reports::fixedReportSource(report));
    // Starts as Failed, so a run that ends before build returns a result is never taken for a
    // complete one.
    auto outcome =
        std::make_shared<reports::ReportDocument::Outcome>(reports::ReportDocument::Outcome::Failed);
    auto* progress = new ProcessWindow(context, info.procedure, u"Report Progress..."_s);
    // A Cancel that comes after the last record, before the window heard of the end, still shows
    // nothing: the response says what the user asked for.
    progress->setContinuation([&context, document, outcome, procedure = std::string(info.procedure)](
                                  shell::Response response, std::int64_t) {
        if (response == shell::Response::Completed &&
            *outcome == reports::ReportDocument::Outcome::Complete) {
            (new ReportPreview(context, procedure, document))->start();
        }
    });
    progress->run([document, outcome](ProcessControl& control) {
        control.setTotal(ProgressSteps);
        const paint::QtTextMeasure measure;
        *outcome = document->build(control.session(), measure,
                                   {.keepGoing = [&control] { return !control.cancelled(); },
                                    .progress =
                                        [&control](std::size_t, double done) {
                                            // The build reports a fraction of the whole, while
                                            // advance takes a difference. At 0.25 with 200 steps
                                            // already counted, 250 - 200 advances by 50.
                                            control.advance(static_cast<std::int64_t>(done * ProgressSteps) -
                                                            control.done());
                                        }});
    });
}

} // namespace qv::gui
