#pragma once

namespace qv::gui {

class ProcedureRegistry;

// The reports: "ReportWizard" and the six fixed reports under their procedure names
// ("PrintURL:K_Location", ..., "PrintCAT:K_Category").
void registerReportProcedures(ProcedureRegistry& registry);

} // namespace qv::gui
