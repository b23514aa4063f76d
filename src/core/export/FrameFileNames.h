#pragma once

#include <string>
#include <string_view>

namespace qv::exporting {

// The names of the files of a frame set, derived from the export file name: the file part before
// its first full stop, padded with "_" or shortened to seven characters, in the folder of the
// export file, so the pages lie beside it. Pages refer to each other by their names alone.
class FrameFileNames final {
public:
    explicit FrameFileNames(std::string_view exportFileName);

    // The folder of the export file and the stem; the pages' paths begin with base().
    const std::string& base() const { return m_base; }
    std::string contentsPage() const { return m_base + "c.htm"; }
    std::string mainPage() const { return m_base + "m.htm"; }
    std::string bannerPage() const { return m_base + "b.htm"; }
    // Category page n (1, 2, ...): from 10 on the stem gives up its last character.
    std::string categoryPage(long number) const;

    // How the main file and the contents page (beside it) refer to one of the pages.
    std::string link(const std::string& page) const;

private:
    std::string m_folder;
    std::string m_base;
    std::string m_shortBase;
};

} // namespace qv::exporting
