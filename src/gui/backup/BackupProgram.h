#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace qv::gui {

// The backup program: without arguments its window; "--backup DIR" and "--restore DIR" do the same
// from the command line (for scripts), printing what they did. Both work on the data folder that
// "--data DIR" or "--data-home" before them names (else QUORVANE_DATA, else the current directory).
// Exit status 0 on success, 1 on a failure, 2 on bad usage.
int runBackupProgram(int argc, char** argv);
int runBackupCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                     const std::filesystem::path& dataDirectory = ".");

} // namespace qv::gui
