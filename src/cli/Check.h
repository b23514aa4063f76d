#pragma once

#include "linkcheck/ValidationRun.h"

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

// qv check LOCATION…: tests the addresses as given, within the limits of `options` (those of
// section "LinkTest" of QUORVA.INI, as for --all), and prints one line per address in the order
// given: the result number (-1 cancelled, 0 not tested, 1 passed, 2 failed), a tab, the status
// text, a tab, and the moved-to address or nothing. Returns 0 when the run completed, whatever the
// verdicts.
int runCheck(const std::vector<std::string>& addresses, const linkcheck::ValidationOptions& options,
             std::ostream& out);

} // namespace qv::cli
