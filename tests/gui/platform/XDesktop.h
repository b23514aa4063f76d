#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace qv::test {

// A private X display with a window manager (openbox) and a tray panel (trayer), started with
// Xvfb -displayfd so that it never takes a display of someone else, and ended by process id.
// Beside it a connection of the test's own asks the display what a user would see.
class XDesktop final {
public:
    static bool xvfbInstalled();

    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // ":N", empty when the display could not be started (error() says why).
    const std::string& display() const { return m_display; }
    const std::string& error() const { return m_error; }

    // The tray panel alone, for the panel that is started again.
    bool startTrayPanel();
    void stopTrayPanel();
    bool hasTray();

    xcb_connection_t* connection() const { return m_connection; }
    std::uint32_t root() const { return m_root; }
    std::vector<std::uint32_t> clientList();
    // The managed top-level window whose title is `title`, or 0.
    std::uint32_t findClient(const std::string& title);
    bool isViewable(std::uint32_t window);
    // WM_STATE: 1 normal, 3 iconic (minimised), 0 withdrawn or none.
    int wmState(std::uint32_t window);
    // The middle of the icon that the program of WM_CLASS `instance` shows in the tray panel.
    std::optional<std::pair<int, int>> trayIconCentre(const std::string& instance);

private:
    bool waitFor(bool (XDesktop::*ready)(), std::chrono::milliseconds limit);
    bool hasWindowManager();
    std::string property(std::uint32_t window, const char* name, std::uint32_t type);
    std::uint32_t atom(const char* name);
    std::vector<std::uint32_t> children(std::uint32_t window);

    pid_t m_xvfb = -1;
    pid_t m_windowManager = -1;
    pid_t m_trayPanel = -1;
    std::string m_display;
    std::string m_error;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
};

} // namespace qv::test
