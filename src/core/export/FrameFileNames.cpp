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
    m_base = std::string(name.substr(0, name.find('.')));
    const auto slash = m_base.rfind('/');
    const auto filePart =
        slash == std::string::npos ? std::string_view(m_base) : std::string_view(m_base).substr(slash + 1);
    const auto length = shell::characterCount(filePart);
    if (length > FilePartLength) {
        m_base = withoutLastCharacter(m_base);
    } else if (length < FilePartLength) {
        m_base += '_';
    }
    m_shortBase = withoutLastCharacter(m_base);
}

std::string FrameFileNames::categoryPage(long number) const {
    return (number < 10 ? m_base : m_shortBase) + std::to_string(number) + ".htm";
}

} // namespace qv::exporting
