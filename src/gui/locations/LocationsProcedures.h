#pragma once

namespace qv::gui {

class ProgramContext;

// Registers the locations and categories windows that the frame starts by name: BrowseQUORVA,
// BrowseCategories and the new-location wizard Wizard:NewURL.
void registerLocationsProcedures(ProgramContext& context);

} // namespace qv::gui
