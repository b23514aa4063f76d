#include "gui/locations/LocationsProcedures.h"

#include "gui/locations/CategoriesBrowse.h"
#include "gui/locations/DuplicatesWindow.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/NewLocationWizard.h"
#include "gui/shell/ProgramContext.h"

namespace qv::gui {

void registerLocationsProcedures(ProgramContext& context) {
    context.procedures().add(CategoriesBrowse::Procedure,
                             [](ProgramContext& program) { (new CategoriesBrowse(program))->start(); });
    context.procedures().add(LocationsBrowse::Procedure,
                             [](ProgramContext& program) { (new LocationsBrowse(program))->start(); });
    context.procedures().add(DuplicatesWindow::SearchProcedure,
                             [](ProgramContext& program) { DuplicatesWindow::open(program); });
    context.procedures().add(NewLocationWizard::Procedure,
                             [](ProgramContext& program) { (new NewLocationWizard(program))->start(); });
}

} // namespace qv::gui
