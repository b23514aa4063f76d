/*
 * Derives the page names of a frame set from the export file name by string work alone, without
 * touching the disk. The constructor prepares a normal and a one-character-shorter base, to which
 * the page names are added.
 */
#include "export/FrameFileNames.h"

#include "shell/Text.h"

namespace qv::exporting {
namespace {

constexpr std::size_t FilePartLength = 7;

std::string withoutLastCharacter(const std::string& text) {
    const auto count = shell::characterCount(text);
    return count == 0 ? text : shell::cutToWidth(text, count - 1);
}

} // namespace

FrameFileNames::FrameFileNames(std::string_view exportFileName) {
    const auto name = shell::trimRight(exportFileName);
    const auto slash = name.rfind('/');
    m_folder = slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
    const auto filePart = name.substr(m_folder.size());
    std::string stem(filePart.substr(0, filePart.find('.')));
    const auto length = shell::characterCount(stem);
    if (length > FilePartLength) {
        // "bookmark.htm" has a stem of eight characters and gives the base "bookmar" and the short
        // base "bookma"; page 9 is then "bookmar9.htm" and page 10 "bookma10.htm".
        stem = withoutLastCharacter(stem);
    } else if (length < FilePartLength) {
        stem += '_';
    }
    m_base = m_folder + stem;
    m_shortBase = m_folder + withoutLastCharacter(stem);
}

std::string FrameFileNames::categoryPage(long number) const {
    return (number < 10 ? m_base : m_shortBase) + std::to_string(number) + ".htm";
}

std::string FrameFileNames::link(const std::string& page) const {
    // An empty folder is a prefix of every name, which then comes back whole.
    return page.starts_with(m_folder) ? page.substr(m_folder.size()) : page;
}

} // namespace qv::exporting
