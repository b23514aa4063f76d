/*
 * Pairs the windows of the X11 client list with the frames of the accessibility bus by process id
 * and title. topLevelWindows has to run before childTexts: it settles what a window's handle means
 * and fills the client map from which childTexts and framesOf take the owner's process id.
 */
#include "platform/DesktopWindowSource.h"

#include <unistd.h>

namespace qv::platform {

DesktopWindowSource::DesktopWindowSource(AccessibilityLimits limits)
    : m_limits(limits) {}

AccessibleDesktop& DesktopWindowSource::accessible() {
    if (!m_accessible) {
        m_accessible = std::make_unique<AccessibleDesktop>(m_limits);
    }
    return *m_accessible;
}

std::vector<DesktopWindow> DesktopWindowSource::topLevelWindows() {
    std::vector<DesktopWindow> windows;
    m_clients.clear();
    auto clients = readClientList();
    m_withoutX11 = !clients;
    if (m_withoutX11) {
        // Here the handle is the frame's index, which framesOf uses to find the frame again
        // without comparing titles.
        for (const auto& frame : accessible().frames()) {
            windows.push_back({frame.index, frame.name});
        }
        return windows;
    }
    for (auto& client : *clients) {
        // The title is copied before the client is moved into the map on the next step; the
        // reverse order would read a moved-from string.
        windows.push_back({client.id, client.title});
        m_clients.emplace(client.id, std::move(client));
    }
    return windows;
}

// A window is the application's frame of the same title; an application with one named frame
// needs no title to match (some give their frame a name of their own).
std::vector<const AccessibleFrame*> DesktopWindowSource::framesOf(const DesktopWindow& window) {
    const auto& frames = accessible().frames();
    if (m_withoutX11) {
        return window.handle < frames.size() ? std::vector{&frames[window.handle]}
                                             : std::vector<const AccessibleFrame*>{};
    }
    const auto client = m_clients.find(window.handle);
    // A pid of 0 means the owner is unknown; then the title alone decides.
    const std::uint32_t pid = client != m_clients.end() ? client->second.pid : 0;
    std::vector<const AccessibleFrame*> same;
    std::vector<const AccessibleFrame*> sameProcess;
    for (const auto& frame : frames) {
        const bool ownerMatches = pid == 0 || frame.pid == pid;
        if (ownerMatches && frame.name == window.title) {
            same.push_back(&frame);
        } else if (pid != 0 && frame.pid == pid) {
            sameProcess.push_back(&frame);
        }
    }
    // With no equal title, a process with the single frame "main" still gives that frame; with
    // "main" and "tools" the choice would be a guess, so nothing is returned.
    if (same.empty() && sameProcess.size() == 1) {
        return sameProcess;
    }
    return same;
}

std::vector<std::string> DesktopWindowSource::childTexts(const DesktopWindow& window) {
    const auto client = m_clients.find(window.handle);
    // Returns before accessible() is called, so a window of this process does not start a reading
    // of the bus.
    if (client != m_clients.end() && client->second.pid == static_cast<std::uint32_t>(getpid())) {
        return {};
    }
    std::vector<std::string> texts;
    for (const auto* frame : framesOf(window)) {
        auto found = accessible().texts(*frame);
        texts.insert(texts.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    }
    return texts;
}

} // namespace qv::platform
