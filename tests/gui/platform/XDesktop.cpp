/*
 * Starts Xvfb, openbox and trayer as child processes and answers questions about the screen over
 * its own xcb connection. The constructor works in dependent steps: Xvfb reports its display
 * number through a pipe, the connection is opened to that display, then the window manager and the
 * tray panel are started and polled for. The queries are blocking round trips, mostly through
 * atom() and property(), and a missing reply becomes an empty, false or zero result. A process id
 * of -1 marks what is not running, which lets the destructor follow a partial start.
 */
#include "XDesktop.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto directory = rest.substr(0, colon);
        // Empty PATH entries are skipped, and an unset PATH leaves nothing to search, so the
        // answer is false.
        if (!directory.empty() && ::access((directory + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    }
    return false;
}

// Starts a program with the environment of the test and DISPLAY set; -1 when it cannot start. The
// program ends with the test, even when the test does not get to end it.
pid_t spawn(std::vector<std::string> arguments, const std::string& display, int keepFd = -1) {
    // The pointers refer to the strings of the by-value parameter, which must stay unchanged until
    // execvp.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // Taken by the parent and also by a failed fork, whose -1 goes to the caller. A program that
    // cannot be executed still gives a positive pid, because its child exits with 127 later;
    // callers notice by waiting for its effect.
    if (pid != 0) {
        return pid;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the test ended between fork and prctl, no death signal would come any more, so the child
    // compares its parent with the pid taken before the fork.
    if (::getppid() != parent) {
        ::_exit(127);
    }
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    // dup2 onto another number leaves the copy without close-on-exec, so descriptor 3 survives
    // execvp while the O_CLOEXEC pipe ends do not.
    if (keepFd >= 0) {
        ::dup2(keepFd, 3);
    }
    if (!display.empty()) {
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// SIGTERM, then SIGKILL when the program has not ended within a second.
void stop(pid_t& pid) {
    // kill() with 0 or -1 would signal a whole process group or every process it may reach.
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    // waitpid gives 0 while the child runs; its pid once reaped, or -1 on an error, ends the loop.
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    // Makes a second stop() harmless, as when a test has stopped the tray panel before the
    // destructor does.
    pid = -1;
}

} // namespace

bool XDesktop::xvfbInstalled() {
    return onPath("Xvfb");
}

XDesktop::XDesktop() {
    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
        m_error = "no pipe for -displayfd";
        return;
    }
    // Xvfb picks a free display itself and writes its number and a newline to descriptor 3.
    m_xvfb = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, "",
                   displayPipe[1]);
    ::close(displayPipe[1]);
    std::string number;
    pollfd readable{displayPipe[0], POLLIN, 0};
    // The number may come in pieces, so reading goes on until the newline; the ten seconds apply
    // to each wait, not to the whole loop.
    while (m_xvfb > 0 && ::poll(&readable, 1, 10000) > 0) {
        char chunk[16];
        const auto count = ::read(displayPipe[0], chunk, sizeof chunk);
        // Zero means that no write end is open any more, since the parent closed its own: Xvfb
        // ended without a complete line.
        if (count <= 0) {
            break;
        }
        number.append(chunk, static_cast<std::size_t>(count));
        if (number.find('\n') != std::string::npos) {
            break;
        }
    }
    ::close(displayPipe[0]);
    if (const auto newline = number.find('\n'); newline == std::string::npos || newline == 0) {
        m_error = "Xvfb did not report its display";
        return;
    }
    // "12" and a newline become ":12".
    m_display = ":" + number.substr(0, number.find('\n'));
    int screen = 0;
    m_connection = xcb_connect(m_display.c_str(), &screen);
    // xcb_connect returns a connection object even on failure, so the error is asked for
    // separately and the destructor still disconnects it.
    if (xcb_connection_has_error(m_connection) != 0) {
        m_error = "cannot connect to " + m_display;
        m_display.clear();
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_windowManager = spawn({"openbox", "--sm-disable"}, m_display);
    // From here on a failure sets m_error but keeps m_display, so a caller has to look at error()
    // as well.
    if (!waitFor(&XDesktop::hasWindowManager, 10s)) {
        m_error = "openbox did not start";
    }
    if (!startTrayPanel()) {
        m_error = "trayer did not start";
    }
}

// Clients go before the server: panel, window manager, own connection, then Xvfb.
XDesktop::~XDesktop() {
    stopTrayPanel();
    stop(m_windowManager);
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
    stop(m_xvfb);
}

// Overwrites m_trayPanel, so a running panel must be stopped first or its pid is lost.
bool XDesktop::startTrayPanel() {
    m_trayPanel = spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                         "120", "--height", "24"},
                        m_display);
    return waitFor(&XDesktop::hasTray, 10s);
}

void XDesktop::stopTrayPanel() {
    stop(m_trayPanel);
}

bool XDesktop::waitFor(bool (XDesktop::*ready)(), std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so even a limit of zero gets one try.
    while (!(this->*ready)()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::uint32_t XDesktop::atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const std::uint32_t value = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return value;
}

// Reads at most 4096 units of four bytes, 16384 bytes. A missing property and one of another type
// both give an empty string.
std::string XDesktop::property(std::uint32_t window, const char* name, std::uint32_t type) {
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(name), type, 0, 4096), nullptr);
    std::string value;
    if (reply != nullptr) {
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
}

bool XDesktop::hasWindowManager() {
    return !property(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
}

bool XDesktop::hasTray() {
    auto* reply = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom("_NET_SYSTEM_TRAY_S0")), nullptr);
    const bool owned = reply != nullptr && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

std::vector<std::uint32_t> XDesktop::clientList() {
    const auto raw = property(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    // Window ids are 32 bits wide: 12 bytes make three windows.
    std::vector<std::uint32_t> windows(raw.size() / 4);
    if (!windows.empty()) {
        std::memcpy(windows.data(), raw.data(), windows.size() * 4);
    }
    return windows;
}

std::uint32_t XDesktop::findClient(const std::string& title) {
    for (const auto window : clientList()) {
        if (property(window, "_NET_WM_NAME", atom("UTF8_STRING")) == title) {
            return window;
        }
    }
    return 0;
}

bool XDesktop::isViewable(std::uint32_t window) {
    auto* reply = xcb_get_window_attributes_reply(m_connection,
                                                  xcb_get_window_attributes(m_connection, window), nullptr);
    // Viewable means that the window and its ancestors are mapped; a mapped window in an unmapped
    // parent does not count.
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

int XDesktop::wmState(std::uint32_t window) {
    const auto raw = property(window, "WM_STATE", atom("WM_STATE"));
    if (raw.size() < 4) {
        return 0;
    }
    std::uint32_t state = 0;
    std::memcpy(&state, raw.data(), 4);
    return static_cast<int>(state);
}

std::vector<std::uint32_t> XDesktop::children(std::uint32_t window) {
    auto* reply = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    std::vector<std::uint32_t> found;
    if (reply != nullptr) {
        const auto* list = xcb_query_tree_children(reply);
        found.assign(list, list + xcb_query_tree_children_length(reply));
    }
    std::free(reply);
    return found;
}

// The icon is a window of the program's class somewhere inside a window of the panel.
std::optional<std::pair<int, int>> XDesktop::trayIconCentre(const std::string& instance) {
    // Depth-first search from the root; the flag says whether an ancestor belongs to the panel.
    std::vector<std::pair<std::uint32_t, bool>> pending = {{m_root, false}};
    while (!pending.empty()) {
        const auto [window, inPanel] = pending.back();
        pending.pop_back();
        const auto windowClass = property(window, "WM_CLASS", XCB_ATOM_STRING);
        // WM_CLASS holds the instance, a null and the class. Comparing with the null included
        // keeps "app" from matching "apple".
        if (inPanel && windowClass.rfind(instance + '\0', 0) == 0 && isViewable(window)) {
            auto* geometry =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
            auto* place = xcb_translate_coordinates_reply(
                m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
            std::optional<std::pair<int, int>> centre;
            if (geometry != nullptr && place != nullptr) {
                // Root coordinates: a 24 pixel wide icon at x 1000 has its centre at 1012.
                centre = std::pair{place->dst_x + geometry->width / 2, place->dst_y + geometry->height / 2};
            }
            std::free(geometry);
            std::free(place);
            return centre;
        }
        const bool below = inPanel || windowClass.find("trayer") != std::string::npos;
        for (const auto child : children(window)) {
            pending.emplace_back(child, below);
        }
    }
    return std::nullopt;
}

} // namespace qv::test
