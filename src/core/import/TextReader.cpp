/*
 * Picks addresses out of a line of free text and hands each to the sink as a record. readLine()
 * jumps to the earliest marker, cuts the address there by the rule for anchors or for bare
 * schemes, and goes on with the text after it until no marker is left or the sink ends the line.
 * No state is kept from one line to the next.
 */
#include "import/TextReader.h"

#include "import/CharacterReferences.h"
#include "import/TextSearch.h"
#include "shell/Text.h"

#include <algorithm>
#include <array>

namespace qv::import {
namespace {

constexpr std::string_view AnchorMarker = "a href";
constexpr std::array<std::string_view, 6> SchemeMarkers = {"http://",   "https://", "ftp://",
                                                           "telnet://", "news://",  "gopher://"};

bool endsAddress(char ch) {
    // Without the cast, bytes from 0x80 up are negative where char is signed, and each would end
    // the address, cutting it at the first UTF-8 character.
    return static_cast<unsigned char>(ch) <= ' ' || ch == ',' || ch == '<' || ch == '>' || ch == '"' ||
           ch == '\x7f';
}

std::size_t firstMarker(std::string_view text) {
    std::size_t first = findIgnoringCase(text, AnchorMarker);
    for (const auto marker : SchemeMarkers) {
        // npos is the largest value, so a marker that is missing never wins, and npos remains when
        // none is found. Scheme markers are matched exactly as written, "a href" in either letter
        // case.
        first = std::min(first, text.find(marker));
    }
    return first;
}

struct Found {
    std::string_view location;
    std::size_t next = 0; // where the text after the address begins (after the character that ended it)
};

// `text` starts at "a href": the value after "=", in double or single quotes or bare.
Found anchorValue(std::string_view text) {
    std::size_t pos = AnchorMarker.size();
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    if (pos >= text.size() || text[pos] != '=') {
        // Without "=" there is no value: the empty location is dropped by readLine(), which
        // searches on after the marker.
        return {{}, AnchorMarker.size()};
    }
    ++pos;
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const auto close = text.find(text[pos], pos + 1);
        // For a href="b:c" the value starts at 8, the closing quote is at 11 and the next search
        // begins at 12. Without a closing quote the value runs to the end of the line, and the
        // std::min keeps `next` inside the text, since substr() throws beyond it.
        const auto end = close == std::string_view::npos ? text.size() : close;
        return {text.substr(pos + 1, end - pos - 1), std::min(end + 1, text.size())};
    }
    const auto rest = text.substr(pos);
    const auto end = TextReader::addressEnd(rest);
    return {rest.substr(0, end), std::min(pos + end + 1, text.size())};
}

Found schemeAddress(std::string_view text) {
    const auto end = TextReader::addressEnd(text);
    return {text.substr(0, end), std::min(end + 1, text.size())};
}

} // namespace

TextReader::TextReader(LocationSink& sink)
    : m_sink(sink) {}

std::size_t TextReader::addressEnd(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !endsAddress(text[end])) {
        ++end;
    }
    return end;
}

void TextReader::readLine(std::string_view line) {
    std::string_view rest = line;
    while (true) {
        const auto start = firstMarker(rest);
        if (start == std::string_view::npos) {
            return;
        }
        rest = rest.substr(start);
        const bool anchor = startsWithIgnoringCase(rest, AnchorMarker);
        const Found found = anchor ? anchorValue(rest) : schemeAddress(rest);
        // `next` is at least the length of a marker, so each round shortens `rest` and the loop
        // ends. It also skips the whole value, so a scheme inside an anchor is not found again.
        rest = rest.substr(found.next);
        const auto location = trimLeftWhitespace(found.location);
        // A quoted value without a scheme is a relative link: nothing to keep.
        if (anchor && location.find(':') == std::string_view::npos) {
            continue;
        }
        store::LocationsRecord record;
        record.Location = anchor ? decodeCharacterReferences(location) : std::string(location);
        record.Description = trimLeftWhitespace(rest);
        record.SiteInfo = trimLeftWhitespace(rest);
        if (m_sink.addLocation(record) == AddResult::EndOfLine) {
            return;
        }
    }
}

} // namespace qv::import
