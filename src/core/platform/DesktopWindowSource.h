#pragma once

#include "platform/AccessibleDesktop.h"
#include "platform/WindowTextSource.h"
#include "platform/X11ClientList.h"

#include <map>
#include <memory>

namespace qv::platform {

// The desktop's windows as the window manager lists them (X11, EWMH), with the texts inside each
// from the accessibility bus. Without that bus the windows come with their titles only; without X11
// the windows are those the accessibility bus knows. The windows of this process are not looked into.
class DesktopWindowSource final : public WindowTextSource {
public:
    explicit DesktopWindowSource(AccessibilityLimits limits = {});

    std::vector<DesktopWindow> topLevelWindows() override;
    std::vector<std::string> childTexts(const DesktopWindow& window) override;

private:
    AccessibleDesktop& accessible();
    std::vector<const AccessibleFrame*> framesOf(const DesktopWindow& window);

    AccessibilityLimits m_limits;
    std::unique_ptr<AccessibleDesktop> m_accessible; // read at the first text asked for
    std::map<std::uint64_t, ClientWindow> m_clients;
    bool m_withoutX11 = false;
};

} // namespace qv::platform
