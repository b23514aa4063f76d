#pragma once

#include "linkcheck/ValidationRun.h"
#include "shell/IniFile.h"
#include "shell/MessageBox.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::linkcheck {

// The link tests' limits from section "LinkTest" of QUORVA.INI: "ConnectTimeout" and "TotalTimeout"
// in seconds (10 and 30), "Jobs" tests at once (64) and "PerHost" of them on one host (4), and
// "LongestWait", the longest wait in seconds that a site may ask for before it is tested again (60),
// and "RetryPause", the seconds before a test that met passing trouble is tried again (2). A value
// that is not a whole number ("abc", "30s") keeps the default, as an absent one does; its entry is
// added to `unreadable` when that is given.
ValidationOptions linkTestSettings(const shell::IniFile& quorvaIni,
                                   std::vector<std::string>* unreadable = nullptr);

// What the user is told about such entries, once: nothing when every value was read.
std::optional<shell::MessageBoxRequest> unreadableSettingsMessage(const std::vector<std::string>& unreadable);

} // namespace qv::linkcheck
