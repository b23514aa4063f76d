#pragma once

#include "linkcheck/ValidationRun.h"

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

// qv check LOCATION…: tests the addresses as given, within the limits of `options` (those of
// section "LinkTest" of QUORVA.INI, as for --all), and prints one line per address in the order
// given: the result number (-1 cancelled, 0 not tested, 1 passed, 2 failed), a tab, the status
// text, a tab, and the moved-to address or nothing. Verbose, each line is followed by the answers
// on the way and the reason of a failure (verboseLines). Returns 0 when the run completed, whatever
// the verdicts.
int runCheck(const std::vector<std::string>& addresses, const linkcheck::ValidationOptions& options,
             std::ostream& out, bool verbose = false);

// "  301 http://example.org/old", one line for each answer, then "  reason: 404 Not Found".
std::string verboseLines(const linkcheck::LinkVerdict& verdict);
// A text on one line: its tabs and breaks as blanks.
std::string oneLine(std::string text);

} // namespace qv::cli
