/*
 * Fills the registry with the report procedures: the wizard under its own name, then one entry for
 * each fixed report, whose lambda keeps a copy of the report's kind.
 */
#include "gui/reports/ReportProcedures.h"

#include "gui/reports/FixedReportRun.h"
#include "gui/reports/ReportWizard.h"
#include "gui/shell/ProcedureRegistry.h"

namespace qv::gui {

void registerReportProcedures(ProcedureRegistry& registry) {
    registry.add(ReportWizard::ProcedureName,
                 [](ProgramContext& context) { (new ReportWizard(context))->start(); });
    for (const auto& report : reports::fixedReports()) {
        registry.add(report.procedure,
                     [kind = report.report](ProgramContext& context) { openFixedReport(context, kind); });
    }
}

} // namespace qv::gui
