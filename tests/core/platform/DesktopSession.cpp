/*
 * Starts and stops the helper programs that desktop tests need. ChildProcess spawns a program with
 * chosen pipes and environment, and uses a process descriptor to wait for its end with a time
 * limit. DesktopSession builds on it to bring up the display, the window manager and the
 * accessibility bus in that order, waiting until each is ready before starting the next. The first
 * step that fails leaves its reason in m_problem and the rest are not tried.
 */
#include "DesktopSession.h"
#include "EventPipe.h"

#include <dbus/dbus.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Also true when the other end has closed, since poll reports a hang-up as an event; the read that
// follows then finds the end of the data. A timeout and a poll error both give false.
bool waitReadable(int descriptor, std::chrono::milliseconds limit) {
    pollfd entry{descriptor, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(limit.count())) > 0;
}

// Added entries come first and displace inherited ones of the same name. The name is compared with
// its "=", so for "PATH=/bin" the prefix is "PATH=" and an added "PATH_EXTRA=x" does not replace
// it.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> entries(extra);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& added : extra) {
            replaced = replaced || added.rfind(name, 0) == 0;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    return entries;
}

// The result points into the strings given, which must stay alive and unchanged while it is used.
// The closing null marks the end of the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "";
    // For "a:b" the pieces are 0 to 1 and 2 to 3, then start becomes 4 and the loop ends. The min
    // turns "no colon found" into the end of the string, so the last directory is tried as well.
    for (std::size_t start = 0; start <= directories.size();) {
        const auto end = std::min(directories.find(':', start), directories.size());
        if (access((directories.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool rootHasProperty(const char* name) {
    // xcb_connect returns an object even when it fails, and that object must be released too,
    // hence the owner before the error check.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0) {
        return false;
    }
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    // The 1 asks for an existing atom only. Until some program has interned the name the answer is
    // none, which means the property cannot be there yet.
    auto* atom = xcb_intern_atom_reply(
        connection.get(),
        xcb_intern_atom(connection.get(), 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom == nullptr || atom->atom == XCB_ATOM_NONE) {
        std::free(atom);
        return false;
    }
    auto* property = xcb_get_property_reply(
        connection.get(),
        xcb_get_property(connection.get(), 0, screen->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
        nullptr);
    // The server answers for a missing property too, with type none, so a reply alone proves
    // nothing.
    const bool present = property != nullptr && property->type != XCB_ATOM_NONE;
    std::free(property);
    std::free(atom);
    return present;
}

bool sessionBusHasName(const char* name) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection belongs to this call alone. It must be closed before its last reference
    // is dropped, and closing it does not disturb a shared connection in the same process.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (bus == nullptr) {
        dbus_error_free(&error);
        return false;
    }
    const bool owned = dbus_bus_name_has_owner(bus, name, &error);
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return owned;
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& arguments,
                                                  const Options& options) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of this child and of others started later. The dup2
    // actions below make copies without that flag, so the child keeps only its standard streams.
    if ((options.pipeStdin && pipe2(input, O_CLOEXEC) != 0) ||
        (options.pipeStdout && pipe2(output, O_CLOEXEC) != 0)) {
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.pipeStdin) {
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    }
    if (options.pipeStdout) {
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (options.passDescriptor >= 0) {
        // dup2 onto itself clears close-on-exec.
        posix_spawn_file_actions_adddup2(&actions, options.passDescriptor, options.passDescriptor);
    }
    // argv and envp point into these two locals, so both must live until the spawn returns.
    auto argumentTexts = arguments;
    auto environment = environmentWith(options.environment);
    auto argv = pointers(argumentTexts);
    auto envp = pointers(environment);
    pid_t pid = -1;
    const int failure = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now. If this process kept the write end of the output pipe,
    // reading would never see the end when the child exits.
    for (const int end : {input[0], output[1]}) {
        if (end >= 0) {
            ::close(end);
        }
    }
    // Made before the failure is looked at, so that its destructor closes the remaining pipe ends;
    // m_pid is still -1 then, and stop() does nothing.
    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->m_stdin = input[1];
    child->m_stdout = output[0];
    if (failure != 0) {
        return nullptr;
    }
    child->m_pid = pid;
    // This descriptor becomes readable when the process ends. If the call fails it is -1, and
    // waitForEnd then checks once without waiting.
    child->m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return child;
}

ChildProcess::~ChildProcess() {
    // Comes before the descriptors are closed, because stopping waits on m_pidfd.
    stop();
    for (const int descriptor : {m_stdin, m_stdout, m_pidfd}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

bool ChildProcess::hasEnded() {
    // A process can be reaped only once, and its id may then be given to another. m_reaped
    // remembers the end, so stop() sends no signal to an id that is no longer this child's.
    if (!m_reaped && m_pid > 0) {
        int status = 0;
        m_reaped = waitpid(m_pid, &status, WNOHANG) == m_pid;
    }
    return m_reaped;
}

bool ChildProcess::waitForEnd(std::chrono::milliseconds limit) {
    if (hasEnded()) {
        return true;
    }
    if (m_pidfd >= 0) {
        waitReadable(m_pidfd, limit);
    }
    // The poll only tells that the process ended; this second call reaps it.
    return hasEnded();
}

// Asks with SIGTERM, then forces with SIGKILL after 5 s, so a stubborn child can hold the caller
// for about 10 s.
void ChildProcess::stop() {
    if (m_pid <= 0 || hasEnded()) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    if (!waitForEnd(5s)) {
        ::kill(m_pid, SIGKILL);
        waitForEnd(5s);
    }
}

void ChildProcess::write(const std::string& text) {
    if (m_stdin >= 0) {
        [[maybe_unused]] const auto written = ::write(m_stdin, text.data(), text.size());
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
    return test::readLine(m_stdout, m_buffer, limit);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    // The condition is tested before the clock, so it runs at least once even with a limit of
    // zero. A slow condition is not interrupted and can carry the wait past the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

DesktopSession::DesktopSession() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        m_problem = "no session bus (run the test inside dbus-run-session)";
        return;
    }
    // Another accessibility bus named in the environment would be read instead of this one.
    unsetenv("AT_SPI_BUS_ADDRESS");
    (void)(startDisplay() && startWindowManager() && startAccessibilityBus());
}

DesktopSession::~DesktopSession() {
    // Goes in the reverse order of starting, so the programs that use the display end before it
    // does.
    m_accessibilityBus.reset();
    m_windowManager.reset();
    m_display.reset();
}

bool DesktopSession::startDisplay() {
    int ends[2];
    if (!onPath("Xvfb") || pipe2(ends, O_CLOEXEC) != 0) {
        m_problem = "no Xvfb";
        return false;
    }
    // Xvfb picks a free display number and writes it to the passed descriptor as a line: "99" and
    // a newline become DISPLAY ":99" below. No number has to be fixed beforehand.
    m_display = ChildProcess::start(
        {"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
        {.passDescriptor = ends[1]});
    ::close(ends[1]);
    std::string number;
    char c = 0;
    // This process has closed its write end, so if Xvfb exits early the read returns 0 and the
    // loop stops without sitting out the 10 s.
    while (m_display && waitReadable(ends[0], 10s) && ::read(ends[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(ends[0]);
    if (number.empty()) {
        m_problem = "Xvfb did not start";
        return false;
    }
    // Set in this process, where later children inherit it and xcb_connect reads it. With
    // WAYLAND_DISPLAY gone, toolkits do not choose a Wayland desktop over the private display.
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

bool DesktopSession::startWindowManager() {
    m_windowManager = onPath("openbox") ? ChildProcess::start({"openbox", "--sm-disable"}) : nullptr;
    // A running process is not enough: the window manager puts this property on the root window
    // once it has taken charge.
    if (!m_windowManager || !waitUntil([] { return rootHasProperty("_NET_SUPPORTING_WM_CHECK"); }, 10s)) {
        m_problem = "no window manager (openbox)";
        return false;
    }
    return true;
}

bool DesktopSession::startAccessibilityBus() {
    const std::filesystem::path launcher = "/usr/libexec/at-spi-bus-launcher";
    m_accessibilityBus = std::filesystem::exists(launcher)
                             ? ChildProcess::start({launcher.string(), "--launch-immediately"})
                             : nullptr;
    if (!m_accessibilityBus || !waitUntil([] { return sessionBusHasName("org.a11y.Bus"); }, 10s)) {
        m_problem = "no accessibility bus (at-spi2-core)";
        return false;
    }
    return true;
}

} // namespace qv::test
