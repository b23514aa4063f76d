/*
 * Splits command lines, finds programs and starts them as child processes, either left to
 * themselves or awaited for a limited time. Both ways of starting go through spawn, which sets up
 * the child's session, signals, directory and descriptors, and then through reapInBackground,
 * whose thread collects the child's status. A failure to start is reported as an errno value, with
 * 0 for success.
 */
#include "platform/ProcessStart.h"

#include "platform/SessionBus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::platform {
namespace {

// Directories also carry the execute permission, hence the test for a regular file. With the
// error_code overload a missing or unreadable path counts as not runnable instead of throwing.
bool isRunnableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

std::filesystem::path within(const std::filesystem::path& directory, const std::filesystem::path& path) {
    return (path.is_absolute() || directory.empty()) ? path : directory / path;
}

// Owns the attributes and file actions of one posix_spawnp call.
class SpawnSetup final {
public:
    explicit SpawnSetup(const std::filesystem::path& directory) {
        posix_spawnattr_init(&m_attributes);
        posix_spawn_file_actions_init(&m_actions);
        // Blocked and ignored signals are inherited through exec. The empty mask and the full
        // default set keep this process's signal settings from reaching the child; the flags below
        // are what make both take effect.
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&m_attributes, &signals);
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&m_attributes, &signals);
        posix_spawnattr_setflags(&m_attributes,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (!directory.empty()) {
            // Changes the directory in the child only; this process keeps its own.
            posix_spawn_file_actions_addchdir_np(&m_actions, directory.c_str());
        }
        // Leaves the child descriptors 0 to 2 and closes the rest, so that it does not hold this
        // process's files or sockets open.
        posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The argv pointers refer to the strings in `arguments`, which must live until posix_spawnp
    // returns; the null pointer ends the list. `arguments` must not be empty, since argv[0] names
    // the program; the free spawn function checks that.
    int spawn(const std::vector<std::string>& arguments, pid_t& pid) const {
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        auto environment = environmentForStartedPrograms();
        return posix_spawnp(&pid, argv[0], &m_actions, &m_attributes, argv.data(), environment.data());
    }

private:
    posix_spawnattr_t m_attributes;
    posix_spawn_file_actions_t m_actions;
};

int spawn(const StartRequest& request, pid_t& pid) {
    if (request.arguments.empty() || request.arguments.front().empty()) {
        return ENOENT;
    }
    const SpawnSetup setup(request.directory);
    return setup.spawn(request.arguments, pid);
}

// Waits for `pid` on a thread of its own, so that it never stays a zombie; the future yields the
// wait status (or nothing useful when the child was reaped elsewhere).
std::future<int> reapInBackground(pid_t pid) {
    std::promise<int> promise;
    // The future has to be taken before the promise moves into the thread.
    auto status = promise.get_future();
    try {
        std::thread([pid, promise = std::move(promise)]() mutable {
            int waitStatus = 0;
            pid_t reaped = -1;
            // A signal may interrupt waitpid without the child having ended, so EINTR means
            // waiting again.
            do {
                reaped = waitpid(pid, &waitStatus, 0);
            } while (reaped < 0 && errno == EINTR);
            promise.set_value(reaped == pid ? waitStatus : -1);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child cannot be reaped; it still runs.
    }
    return status;
}

} // namespace

// Blanks outside quotes separate arguments, and a doubled quote inside quotes stands for one
// quote: "x""y" becomes x"y. A backslash is an ordinary character, and an unclosed quote runs to
// the end of the line.
std::vector<std::string> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool inQuotes = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (!inQuotes && (c == ' ' || c == '\t')) {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            continue;
        }
        // Set before the quote is examined, so that "" yields an empty argument instead of none.
        inArgument = true;
        if (c != '"') {
            current += c;
        } else if (inQuotes && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current += '"';
            ++i;
        } else {
            inQuotes = !inQuotes;
        }
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

std::optional<std::filesystem::path> findProgram(std::string_view name,
                                                 const std::filesystem::path& directory) {
    if (name.empty()) {
        return std::nullopt;
    }
    // A name with a slash is a path and is not looked up in PATH; a relative one counts from
    // `directory`.
    if (name.find('/') != std::string_view::npos) {
        auto path = within(directory, std::filesystem::path(name));
        return isRunnableFile(path) ? std::optional(path) : std::nullopt;
    }
    const char* variable = std::getenv("PATH");
    const std::string_view searchPath = variable != nullptr ? variable : "/bin:/usr/bin";
    std::size_t start = 0;
    // The "<=" admits the empty entry after a final colon: for "/bin:" the second round starts at
    // 5, the length, and looks in ".". Relative entries, "." included, are taken from `directory`.
    while (start <= searchPath.size()) {
        auto end = searchPath.find(':', start);
        if (end == std::string_view::npos) {
            end = searchPath.size();
        }
        const auto entry = searchPath.substr(start, end - start);
        auto candidate = within(directory, std::filesystem::path(entry.empty() ? "." : entry) / name);
        if (isRunnableFile(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

int startDetached(const StartRequest& request) {
    pid_t pid = 0;
    const int error = spawn(request, pid);
    // Dropping the future does not block, because it comes from a promise and not from std::async.
    if (error == 0) {
        (void)reapInBackground(pid);
    }
    return error;
}

RunOutcome runWithTimeLimit(const StartRequest& request, std::chrono::milliseconds limit) {
    pid_t pid = 0;
    RunOutcome outcome;
    outcome.startError = spawn(request, pid);
    if (outcome.startError != 0) {
        return outcome;
    }
    auto status = reapInBackground(pid);
    // When the limit passes, the child is neither killed nor abandoned as a zombie: it runs on and
    // the background thread reaps it later.
    if (!status.valid() || status.wait_for(limit) != std::future_status::ready) {
        return outcome;
    }
    outcome.ended = true;
    const int waitStatus = status.get();
    // exitStatus is set only for a normal exit, such as 3 after exit(3). A child ended by a
    // signal, or one reaped elsewhere (-1), counts as ended without it.
    if (waitStatus != -1 && WIFEXITED(waitStatus)) {
        outcome.exitStatus = WEXITSTATUS(waitStatus);
    }
    return outcome;
}

} // namespace qv::platform
