#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Splits a command line the way Windows programs split theirs: blanks and tabs separate arguments,
// double quotes group blanks into an argument and are dropped, and "" inside quotes is one quote.
// Backslashes are ordinary characters, as they are in the paths here.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// The program file that `name` starts: a name with a slash is taken relative to `directory` (or as
// it stands when absolute), a bare name is looked up on PATH. Only regular files that may be run count.
std::optional<std::filesystem::path> findProgram(std::string_view name,
                                                 const std::filesystem::path& directory);

// Where a started program runs and how its start went.
struct StartRequest {
    std::vector<std::string> arguments; // arguments[0] names the program, found on PATH without a slash
    std::filesystem::path directory;    // empty: the current directory
};

// 0 when the program was started, else the errno value of the failed start.
// The program runs in a session of its own, with no descriptors but the standard three, and is
// reaped in the background when it ends: the caller never waits for it and no zombie stays behind.
[[nodiscard]] int startDetached(const StartRequest& request);

struct RunOutcome {
    int startError = 0;            // errno of a failed start, 0 when the program ran
    bool ended = false;            // false: still running when the time limit passed (it is reaped later)
    std::optional<int> exitStatus; // the exit status when it ended normally
};

// Starts a program that is expected to end soon and waits for it, at most `limit`.
[[nodiscard]] RunOutcome runWithTimeLimit(const StartRequest& request, std::chrono::milliseconds limit);

} // namespace qv::platform
