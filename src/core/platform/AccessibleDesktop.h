#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::platform {

// How far one reading of the accessibility bus may go. An application that does not answer costs
// at most one call's time; one with a huge tree stops at its time or node limit with what it gave.
struct AccessibilityLimits {
    std::chrono::milliseconds perApplication{1000};
    std::chrono::milliseconds perCall{800};
    std::chrono::milliseconds whole{5000};
    std::size_t nodesPerApplication = 20000;
    std::size_t depth = 64;
    std::size_t textCharacters = 2048;
};

// A window of an application on the accessibility bus.
struct AccessibleFrame {
    std::uint32_t pid = 0;
    std::string name;
    std::size_t application = 0; // the application's place in the reading
    std::size_t index = 0;       // the frame's place in frames()
};

// One reading of the desktop through the accessibility bus (AT-SPI): the windows of the applications
// registered there and the texts inside them. This process's own application is never asked: its
// answers would come from the thread that is waiting for them.
class AccessibleDesktop final {
public:
    explicit AccessibleDesktop(AccessibilityLimits limits = {});
    ~AccessibleDesktop();
    AccessibleDesktop(const AccessibleDesktop&) = delete;
    AccessibleDesktop& operator=(const AccessibleDesktop&) = delete;

    // False when there is no accessibility bus; the reading then finds nothing.
    bool available() const;
    // The named windows of every application, in the bus's order.
    const std::vector<AccessibleFrame>& frames();
    // The address of each web document the window shows; where it shows none, the texts of its
    // entries and text boxes (never of password entries).
    std::vector<std::string> texts(const AccessibleFrame& frame);

private:
    struct Reading;
    std::unique_ptr<Reading> m_reading;
};

} // namespace qv::platform
