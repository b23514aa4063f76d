#pragma once

namespace qv::gui {

class ProcedureRegistry;

// The windows of the import: "ImportMain" (the frame's File > Import), "ImportHelp", the
// favorites import "Read_IE_URLs" and "ImportQUORVA" (File > Import from Quorvane 1.x).
void registerImportProcedures(ProcedureRegistry& registry);

} // namespace qv::gui
