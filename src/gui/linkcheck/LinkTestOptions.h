#pragma once

#include "linkcheck/ValidationRun.h"

namespace qv::gui {

class ProgramContext;

// The link tests' limits from QUORVA.INI for a window that tests links. Values that are not whole
// numbers keep their defaults; the first window of the run that meets them says so.
linkcheck::ValidationOptions linkTestOptions(ProgramContext& context);

} // namespace qv::gui
