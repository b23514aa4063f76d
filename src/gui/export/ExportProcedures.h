#pragma once

namespace qv::gui {

class ProcedureRegistry;

// The windows of the export: "ExportMain" (the frame's File > Export) and "ExportHelp".
void registerExportProcedures(ProcedureRegistry& registry);

} // namespace qv::gui
