#pragma once

namespace qv::gui {

class ProcedureRegistry;

// The windows of the import: "ImportMain" (the frame's File > Import) and "ImportHelp".
void registerImportProcedures(ProcedureRegistry& registry);

} // namespace qv::gui
