#pragma once

#include "linkcheck/ValidationRun.h"
#include "shell/IniFile.h"

namespace qv::linkcheck {

// The link tests' limits from section "LinkTest" of QUORVA.INI: "ConnectTimeout" and "TotalTimeout"
// in seconds (10 and 30), "Jobs" tests at once (16) and "PerHost" of them on one host (4).
ValidationOptions linkTestSettings(const shell::IniFile& quorvaIni);

} // namespace qv::linkcheck
