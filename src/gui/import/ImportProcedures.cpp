/*
 * Ties each procedure name of the import to a function that opens its window.
 */
#include "gui/import/ImportProcedures.h"

#include "gui/import/FavoritesImportWindow.h"
#include "gui/import/ImportHelp.h"
#include "gui/import/ImportMain.h"
#include "gui/import/ImportQUORVA.h"
#include "gui/shell/ProcedureRegistry.h"

namespace qv::gui {

// The two windows created with new here need start() as well; the help and the favorites import go
// through their own open(), which may decide not to show a window.
void registerImportProcedures(ProcedureRegistry& registry) {
    registry.add(ImportMain::ProcedureName,
                 [](ProgramContext& context) { (new ImportMain(context))->start(); });
    registry.add(ImportHelp::ProcedureName, [](ProgramContext& context) { ImportHelp::open(context); });
    registry.add(ImportQUORVA::ProcedureName,
                 [](ProgramContext& context) { (new ImportQUORVA(context))->start(); });
    registry.add(FavoritesImportWindow::ProcedureName,
                 [](ProgramContext& context) { FavoritesImportWindow::open(context); });
}

} // namespace qv::gui
