#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

// A top-level window of the desktop, as the window manager lists it.
struct DesktopWindow {
    std::uint64_t handle = 0;
    std::string title; // UTF-8 where the window keeps to it; the capture mends what is not
};

// What the new-location wizard reads from the desktop: the top-level windows in the window
// manager's order, and the texts inside one of them (a browser's address among them).
class WindowTextSource {
public:
    virtual ~WindowTextSource() = default;
    virtual std::vector<DesktopWindow> topLevelWindows() = 0;
    // Empty when the window cannot be read.
    virtual std::vector<std::string> childTexts(const DesktopWindow& window) = 0;
};

} // namespace qv::platform
