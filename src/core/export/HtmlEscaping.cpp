#include "export/HtmlEscaping.h"

#include <array>

namespace qv::exporting {
namespace {

enum class Escaping { Attribute, Text };

// The replacement of each byte that needs one; text escapes the line breaks too.
template <Escaping mode> const std::array<const char*, 256>& replacements() {
    static const auto table = [] {
        std::array<const char*, 256> entries{};
        entries['&'] = "&amp;";
        entries['"'] = "&quot;";
        entries['<'] = "&lt;";
        entries['>'] = "&gt;";
        if (mode == Escaping::Text) {
            entries['\n'] = "&#10;";
            entries['\r'] = "&#13;";
        }
        return entries;
    }();
    return table;
}

bool keptReference(std::string_view fromAmpersand) {
    return fromAmpersand.starts_with("&lt;") || fromAmpersand.starts_with("&gt;");
}

// A table lookup per byte: the texts of a large export go through here several times a record.
template <Escaping mode> void appendEscaped(std::string& line, std::string_view text) {
    const auto& table = replacements<mode>();
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* replacement = table[static_cast<unsigned char>(text[i])];
        if (replacement == nullptr ||
            (mode == Escaping::Text && text[i] == '&' && keptReference(text.substr(i)))) {
            continue;
        }
        line.append(text.substr(written, i - written));
        line.append(replacement);
        written = i + 1;
    }
    line.append(text.substr(written));
}

} // namespace

void appendAttributeEscaped(std::string& line, std::string_view text) {
    appendEscaped<Escaping::Attribute>(line, text);
}

std::string attributeEscaped(std::string_view text) {
    std::string escaped;
    appendAttributeEscaped(escaped, text);
    return escaped;
}

void appendTextEscaped(std::string& line, std::string_view text) {
    appendEscaped<Escaping::Text>(line, text);
}

} // namespace qv::exporting
