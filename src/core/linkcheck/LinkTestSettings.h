#pragma once

#include "linkcheck/ValidationRun.h"
#include "shell/IniFile.h"

namespace qv::linkcheck {

// The link tests' limits from section "LinkTest" of QUORVA.INI: "ConnectTimeout" and "TotalTimeout"
// in seconds (10 and 30), "Jobs" tests at once (64) and "PerHost" of them on one host (4), and
// "LongestWait", the longest wait in seconds that a site may ask for before it is tested again (60),
// and "RetryPause", the seconds before a test that met passing trouble is tried again (2).
ValidationOptions linkTestSettings(const shell::IniFile& quorvaIni);

} // namespace qv::linkcheck
