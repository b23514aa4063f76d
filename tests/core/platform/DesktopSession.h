#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qv::test {

// A program the test started, ended by its process id (SIGTERM, SIGKILL when it lingers) when the
// object goes.
class ChildProcess final {
public:
    struct Options {
        std::vector<std::string> environment; // "NAME=value" added to the test's own
        bool pipeStdin = false;
        bool pipeStdout = false;
        int passDescriptor = -1; // kept open in the child under its own number
    };

    // Nothing when the program could not be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                               const Options& options);
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments) {
        return start(arguments, Options{});
    }
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool hasEnded();
    // Waits for the end, at most `limit`; true when it ended.
    bool waitForEnd(std::chrono::milliseconds limit);
    void stop();

    void write(const std::string& text);
    // One line of standard output, waiting at most `limit`.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);

private:
    ChildProcess() = default;

    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffer;
    bool m_reaped = false;
};

// Polls `condition` until it holds, at most `limit`.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// A private X display (Xvfb) with a window manager (openbox) and an accessibility bus, for tests
// that read other programs' windows. The test runs inside dbus-run-session, whose session bus the
// accessibility bus launcher registers on. Everything started here ends with the object.
class DesktopSession final {
public:
    DesktopSession();
    ~DesktopSession();

    // Empty when the session is up; otherwise what is missing.
    const std::string& problem() const { return m_problem; }

private:
    bool startDisplay();
    bool startWindowManager();
    bool startAccessibilityBus();

    std::string m_problem;
    std::unique_ptr<ChildProcess> m_display;
    std::unique_ptr<ChildProcess> m_windowManager;
    std::unique_ptr<ChildProcess> m_accessibilityBus;
};

} // namespace qv::test
