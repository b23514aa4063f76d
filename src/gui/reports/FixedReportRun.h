#pragma once

#include "reports/FixedReports.h"

namespace qv::gui {

class ProgramContext;

// Runs one of the fixed reports: "Report Progress..." while its table is read in key order (Cancel
// stops it and nothing shows), then the print preview. Both windows keep their place under the
// report's procedure name.
void openFixedReport(ProgramContext& context, reports::FixedReport report);

} // namespace qv::gui
