/*
 * Chooses an input kind from the first 64 KB of a file, with the extension to settle what the
 * content leaves open. One pass over the text counts tags and a second goes line by line to sort
 * the lines into comma layout and plain addresses. A ladder of tests then turns these counts into
 * a kind and a reason. The order of the tests is part of the rule, since a later test takes for
 * granted that the earlier ones failed.
 */
#include "import/KindDetection.h"

#include "import/ImportSettings.h"
#include "import/TextSearch.h"
#include "shell/Text.h"

#include <array>
#include <fstream>

namespace qv::import {
namespace {

constexpr std::size_t BytesLookedAt = 64 << 10;
constexpr std::size_t npos = std::string_view::npos;
// The addresses that the plain-text reader takes.
constexpr std::array<std::string_view, 6> SchemeMarkers = {"http://",   "https://", "ftp://",
                                                           "telnet://", "news://",  "gopher://"};

// What the start of a file holds.
struct Signs {
    bool beginsWithMarkup = false;
    long markup = 0;     // anchors with an href, and headings <h1> to <h6>
    long plainLines = 0; // lines with an address that stands in no tag or quotes
    long commaLines = 0; // lines in the quoted comma layout, three fields or more
    long textLines = 0;  // lines that are not blank
};

// "<!DOCTYPE", "<!--", "<?xml", "<html", "<h2>" ...
bool isMarkupStart(std::string_view line) {
    if (line.size() < 2 || line[0] != '<') {
        return false;
    }
    const char next = line[1];
    return next == '!' || next == '?' || next == '/' || (next >= 'a' && next <= 'z') ||
           (next >= 'A' && next <= 'Z');
}

// The category, location and description at least, as the comma-delimited reader needs them.
bool isCommaLayout(std::string_view line) {
    // The second search starts 3 characters on, past the whole separator, so that its closing
    // quote can't serve as the start of another. In "a",","b" the first separator is at 2; a
    // search from 3 would find an overlapping one at 4, but the search from 5 finds none.
    const auto first = line.find("\",\"");
    return line.starts_with('"') && first != npos && line.find("\",\"", first + 3) != npos;
}

// Works on the whole text instead of single lines, so an anchor whose attributes stand on the next
// line is still counted.
long countMarkup(std::string_view text) {
    long found = 0;
    for (auto at = text.find('<'); at != npos; at = text.find('<', at + 1)) {
        const auto tag = text.substr(at);
        if (isHeadingTag(tag)) {
            ++found;
        } else if (tag.size() > 2 && (tag[1] == 'a' || tag[1] == 'A') &&
                   (tag[2] == ' ' || tag[2] == '\t' || tag[2] == '\r' || tag[2] == '\n')) {
            // The search for href stops at the end of this tag, so a named anchor doesn't count
            // because of a link further on. Without a ">" it runs to the end of the text.
            const auto end = tag.find('>');
            found += findIgnoringCase(tag.substr(0, end), "href") != npos ? 1 : 0;
        }
    }
    return found;
}

// On a line with tags, an address that follows a quote or "=" is an attribute's value, not text.
bool holdsPlainAddress(std::string_view line) {
    const bool tags = line.find('<') != npos;
    for (const auto marker : SchemeMarkers) {
        for (auto at = line.find(marker); at != npos; at = line.find(marker, at + 1)) {
            const char before = at == 0 ? ' ' : line[at - 1];
            if (!tags || (before != '"' && before != '\'' && before != '=')) {
                return true;
            }
        }
    }
    return false;
}

Signs readSigns(std::string_view text) {
    // A byte-order mark would otherwise stand before the "<" and hide that the file begins with
    // markup.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    Signs signs;
    signs.markup = countMarkup(text);
    while (!text.empty()) {
        // CRLF is cut at both characters; the empty piece between them is dropped as a blank line,
        // so it doesn't distort the counts.
        const auto end = text.find_first_of("\r\n");
        const auto line = trimLeftWhitespace(text.substr(0, end));
        if (!line.empty()) {
            if (signs.textLines++ == 0) {
                signs.beginsWithMarkup = isMarkupStart(line);
            }
            // A line in the comma layout usually holds an address as well; it is counted once, as
            // a comma line, and not as plain text.
            if (isCommaLayout(line)) {
                ++signs.commaLines;
            } else if (holdsPlainAddress(line)) {
                ++signs.plainLines;
            }
        }
        text = end == npos ? std::string_view{} : text.substr(end + 1);
    }
    return signs;
}

} // namespace

KindChoice detectImportKind(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string start(BytesLookedAt, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    // Cuts the buffer to what was read. A file that can't be opened leaves it empty, so every
    // count is 0 and the extension decides.
    start.resize(static_cast<std::size_t>(file.gcount()));
    const Signs signs = readSigns(start);

    const auto extension = shell::toLower(path.extension().string());
    const bool htmlName = extension == ".htm" || extension == ".html";
    const std::string named = ", and its name ends in " + path.extension().string();
    if (signs.beginsWithMarkup) {
        return {HtmlDocument, "it begins with markup"};
    }
    // More than half of the lines must fit, as with 3 of 5, while 2 of 4 is not enough. The second
    // condition matters for a header with a single row: 1 of 2 is no majority, but 1 + 1 >= 2
    // holds.
    if (signs.commaLines > 0 &&
        (signs.commaLines * 2 > signs.textLines || signs.commaLines + 1 >= signs.textLines)) {
        return {CommaDelimitedFile, "its lines are in the quoted comma layout"};
    }
    // A tie goes to HTML: 3 anchors beside 3 plain lines are enough.
    if (signs.markup > 0 && signs.markup >= signs.plainLines) {
        return {HtmlDocument, "it holds anchors or headings"};
    }
    if (signs.markup > 0) {
        return htmlName ? KindChoice{HtmlDocument, "it holds anchors beside plain addresses" + named}
                        : KindChoice{AnyAsciiTextFile, "it holds more plain addresses than anchors"};
    }
    if (signs.commaLines > 0 && extension == ".csv") {
        return {CommaDelimitedFile, "it holds lines in the quoted comma layout" + named};
    }
    if (signs.plainLines > 0) {
        return {AnyAsciiTextFile, "it holds addresses in plain text"};
    }
    // No markup and no plain address was found by now, so only the name is left to go by.
    if (htmlName) {
        return {HtmlDocument, "it holds no links" + named};
    }
    if (extension == ".csv") {
        return {CommaDelimitedFile, "it holds no links" + named};
    }
    return {AnyAsciiTextFile, "it holds no anchors, headings or quoted comma lines"};
}

} // namespace qv::import
