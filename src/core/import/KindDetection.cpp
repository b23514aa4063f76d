#include "import/KindDetection.h"

#include "import/ImportSettings.h"
#include "import/TextSearch.h"
#include "shell/Text.h"

#include <fstream>

namespace qv::import {
namespace {

// The first line that holds text is all that is looked at; a bookmark file's icons may make it long.
constexpr std::size_t BytesLookedAt = 64 << 10;

bool isCommaLayout(std::string_view line) {
    return line.starts_with('"') && line.find("\",\"") != std::string_view::npos;
}

// A bookmark-file header is a "<!DOCTYPE" line; a web page starts with it or with "<html".
bool isHtmlStart(std::string_view line) {
    return startsWithIgnoringCase(line, "<!doctype") || startsWithIgnoringCase(line, "<html");
}

std::string_view firstTextLine(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        const auto line = shell::trimLeft(shell::trimRight(text.substr(0, end)));
        if (!line.empty()) {
            return line;
        }
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return {};
}

} // namespace

std::string detectImportKind(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string start(BytesLookedAt, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    const auto line = firstTextLine(start);
    if (isHtmlStart(line)) {
        return HtmlDocument;
    }
    return isCommaLayout(line) ? CommaDelimitedFile : AnyAsciiTextFile;
}

} // namespace qv::import
