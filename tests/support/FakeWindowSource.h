#pragma once

#include "platform/WindowTextSource.h"

#include <map>

namespace qv::test {

// Desktop windows with fixed titles and texts, for the capture and the new-location wizard; it
// notes which windows were looked into.
class FakeWindowSource final : public platform::WindowTextSource {
public:
    void add(std::uint64_t handle, std::string title, std::vector<std::string> texts) {
        m_windows.push_back({handle, std::move(title)});
        m_texts[handle] = std::move(texts);
    }
    std::vector<platform::DesktopWindow> topLevelWindows() override { return m_windows; }
    std::vector<std::string> childTexts(const platform::DesktopWindow& window) override {
        searched.push_back(window.handle);
        return m_texts[window.handle];
    }

    std::vector<std::uint64_t> searched;

private:
    std::vector<platform::DesktopWindow> m_windows;
    std::map<std::uint64_t, std::vector<std::string>> m_texts;
};

} // namespace qv::test
