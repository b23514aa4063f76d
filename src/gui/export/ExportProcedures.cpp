/*
 * Ties the export's two windows to their procedure names, so that the registry can open either one
 * with just the program context.
 */
#include "gui/export/ExportProcedures.h"

#include "gui/export/ExportHelp.h"
#include "gui/export/ExportMain.h"
#include "gui/shell/ProcedureRegistry.h"

namespace qv::gui {

void registerExportProcedures(ProcedureRegistry& registry) {
    registry.add(ExportMain::ProcedureName,
                 [](ProgramContext& context) { (new ExportMain(context))->start(); });
    registry.add(ExportHelp::ProcedureName, [](ProgramContext& context) { ExportHelp::open(context); });
}

} // namespace qv::gui
