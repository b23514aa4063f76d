#pragma once

#include <string>
#include <string_view>

namespace qv::exporting {

// The names of the files of a frame set, derived from the export file name: the stem before the
// first full stop (directories included), padded with "_" or shortened to seven characters of file
// part, keeps its directory, so the pages lie beside the stem wherever that leads.
class FrameFileNames final {
public:
    explicit FrameFileNames(std::string_view exportFileName);

    const std::string& base() const { return m_base; }
    std::string contentsPage() const { return m_base + "c.htm"; }
    std::string mainPage() const { return m_base + "m.htm"; }
    std::string bannerPage() const { return m_base + "b.htm"; }
    // Category page n (1, 2, ...): from 10 on the base gives up its last character.
    std::string categoryPage(long number) const;

private:
    std::string m_base;
    std::string m_shortBase;
};

} // namespace qv::exporting
