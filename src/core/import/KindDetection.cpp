#include "import/KindDetection.h"

#include "import/ImportSettings.h"
#include "import/TextSearch.h"
#include "shell/Text.h"

#include <fstream>

namespace qv::import {
namespace {

constexpr std::size_t BytesLookedAt = 4 << 20;

bool isCommaLayout(std::string_view line) {
    line = shell::trimLeft(line);
    return line.starts_with('"') && line.find("\",\"") != std::string_view::npos;
}

bool isHtml(std::string_view line) {
    const bool bookmarkHeader = findIgnoringCase(line, "<!doctype") != std::string_view::npos &&
                                findIgnoringCase(line, "-bookmark") != std::string_view::npos;
    const auto anchor = findIgnoringCase(line, "<a ");
    return bookmarkHeader || (anchor != std::string_view::npos &&
                              findIgnoringCase(line, "href", anchor) != std::string_view::npos);
}

} // namespace

std::string detectImportKind(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string start(BytesLookedAt, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    bool firstText = true;
    std::string_view rest = start;
    if (rest.starts_with("\xEF\xBB\xBF")) {
        rest.remove_prefix(3);
    }
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        const auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (firstText && !shell::trimmed(line).empty()) {
            firstText = false;
            if (isCommaLayout(line)) {
                return CommaDelimitedFile;
            }
        }
        if (isHtml(line)) {
            return HtmlDocument;
        }
    }
    return AnyAsciiTextFile;
}

} // namespace qv::import
