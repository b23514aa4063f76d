#include "export/HtmlEscaping.h"

namespace qv::exporting {
namespace {

bool keptReference(std::string_view fromAmpersand) {
    return fromAmpersand.starts_with("&lt;") || fromAmpersand.starts_with("&gt;");
}

} // namespace

void appendAttributeEscaped(std::string& line, std::string_view text) {
    for (auto special = text.find_first_of("&\"<>"); special != std::string_view::npos;
         special = text.find_first_of("&\"<>")) {
        line.append(text.substr(0, special));
        switch (text[special]) {
        case '&':
            line += "&amp;";
            break;
        case '"':
            line += "&quot;";
            break;
        case '<':
            line += "&lt;";
            break;
        default:
            line += "&gt;";
        }
        text.remove_prefix(special + 1);
    }
    line.append(text);
}

std::string attributeEscaped(std::string_view text) {
    std::string escaped;
    appendAttributeEscaped(escaped, text);
    return escaped;
}

void appendTextEscaped(std::string& line, std::string_view text) {
    for (auto special = text.find_first_of("&\"<>\n\r"); special != std::string_view::npos;
         special = text.find_first_of("&\"<>\n\r")) {
        line.append(text.substr(0, special));
        switch (text[special]) {
        case '&':
            line += keptReference(text.substr(special)) ? "&" : "&amp;";
            break;
        case '"':
            line += "&quot;";
            break;
        case '<':
            line += "&lt;";
            break;
        case '>':
            line += "&gt;";
            break;
        case '\n':
            line += "&#10;";
            break;
        default:
            line += "&#13;";
        }
        text.remove_prefix(special + 1);
    }
    line.append(text);
}

} // namespace qv::exporting
