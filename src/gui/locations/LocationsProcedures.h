#pragma once

namespace qv::gui {

class ProgramContext;

// Registers the locations and categories windows that the frame starts by name: BrowseQUORVA and
// BrowseCategories.
void registerLocationsProcedures(ProgramContext& context);

} // namespace qv::gui
