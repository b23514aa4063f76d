#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

// qv check LOCATION…: tests the addresses as given, `jobs` at a time (16 when not positive), and
// prints one line per address in the order given: the result number (-1 cancelled, 0 not tested,
// 1 passed, 2 failed), a tab, the status text, a tab, and the moved-to address or nothing.
// Returns 0 when the run completed, whatever the verdicts.
int runCheck(const std::vector<std::string>& addresses, int jobs, std::ostream& out);

} // namespace qv::cli
