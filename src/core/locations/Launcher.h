#pragma once

#include "shell/MessageBox.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::locations {

struct LauncherOptions {
    // The desktop's opener: it opens a document, folder or address with its associated program.
    std::string opener = "xdg-open";
    // The opener normally ends at once; one still running after this is taken as having opened the target.
    std::chrono::milliseconds openerTimeLimit{10000};
};

struct LaunchOutcome {
    bool started = false;
    // The result code of the last open attempt: 32 or more is success, below 32 a shell error code
    // (2 file not found, 3 path not found, 5 access denied, 11 bad format, 31 no association).
    int resultCode = 0;
};

// Opens a target text (an address, a document, a folder or a command line) the way a double-click
// on it would: first whole, then split into a program and its parameters, and at last as a process.
// It never waits for the program it starts and never goes through a shell. Failure is shown to the
// user through the presenter; the outcome is for callers that want to know.
class Launcher final {
public:
    explicit Launcher(shell::MessagePresenter& presenter, LauncherOptions options = {});

    // The start directory is where the started program runs; the process's own current directory is
    // never changed.
    LaunchOutcome launch(std::string_view target, const std::filesystem::path& startDirectory) const;

private:
    int open(const std::string& file, const std::string& parameters,
             const std::filesystem::path& directory) const;
    int openWithOpener(const std::string& file, const std::filesystem::path& directory) const;

    shell::MessagePresenter& m_presenter;
    LauncherOptions m_options;
};

} // namespace qv::locations
