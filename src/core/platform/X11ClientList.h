#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// A top-level window as the window manager lists it in _NET_CLIENT_LIST.
struct ClientWindow {
    std::uint32_t id = 0;
    std::string title;     // _NET_WM_NAME, else WM_NAME (Latin-1 there, given as UTF-8 here)
    std::uint32_t pid = 0; // _NET_WM_PID; 0 when the window does not say
};

// The client windows of the X display named by DISPLAY, in the window manager's order. Nothing
// when there is no X display; an empty list when there is no window manager that keeps the list.
std::optional<std::vector<ClientWindow>> readClientList();

} // namespace qv::platform
