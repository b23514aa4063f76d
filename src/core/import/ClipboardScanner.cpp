#include "import/ClipboardScanner.h"

#include "import/CharacterReferences.h"
#include "import/TextSearch.h"
#include "shell/Text.h"

#include <algorithm>
#include <array>
#include <functional>

namespace qv::import {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::size_t HeadingTagWindow = 255;
constexpr std::size_t CategoryWidth = 50;
constexpr std::size_t DescriptionWidth = 255;
constexpr std::size_t SiteInfoWidth = 1000;

// The address markers in the order they are looked for; "https://" and "http://" stand together, the
// earlier of the two winning.
constexpr std::array<std::string_view, 6> Markers = {"https://",  "http://", "ftp://",
                                                     "telnet://", "mailto:", "www."};
constexpr std::size_t WebMarkers = 2;

// Characters that end a bare address: blanks, line breaks and other control characters, and the
// characters that cannot stand in an address unescaped.
std::string addressEndCharacters() {
    std::string characters(" <>\"\x7f");
    for (char c = 1; c < 0x20; ++c) {
        characters.push_back(c);
    }
    characters.push_back('\0');
    return characters;
}

// The first place at or after a position where something is found. The scan only moves forward,
// so each search goes over the text once however many links it holds.
class ForwardSearch final {
public:
    using Search = std::function<std::size_t(std::string_view text, std::size_t from)>;

    ForwardSearch(std::string_view text, Search search)
        : m_text(text)
        , m_search(std::move(search)) {}

    std::size_t find(std::size_t from) {
        const bool stale = !m_searched || from < m_from || (m_found != npos && m_found < from);
        if (stale) {
            m_found = m_search(m_text, from);
            m_from = from;
            m_searched = true;
        }
        return m_found;
    }

private:
    std::string_view m_text;
    Search m_search;
    std::size_t m_from = 0;
    std::size_t m_found = npos;
    bool m_searched = false;
};

ForwardSearch::Search ignoringCase(std::string_view lowerNeedle) {
    return [lowerNeedle](std::string_view text, std::size_t from) {
        return findIgnoringCase(text, lowerNeedle, from);
    };
}

ForwardSearch::Search anyOf(std::string characters) {
    return [characters = std::move(characters)](std::string_view text, std::size_t from) {
        return text.find_first_of(characters, from);
    };
}

// Anchor text on one line, without the blanks around it.
std::string oneLine(std::string_view text) {
    std::string line(text);
    for (auto& c : line) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    return shell::trimmed(line);
}

} // namespace

class ClipboardScanner::Searches final {
public:
    explicit Searches(std::string_view text)
        : href(text, ignoringCase("href"))
        , headingTag(text, ignoringCase("<h"))
        , quote(text, anyOf("\""))
        , tagEnd(text, anyOf(">"))
        , anchorEnd(text, ignoringCase("</a>"))
        , lineEnd(text, anyOf("\r\n"))
        , addressEnd(text, anyOf(addressEndCharacters()))
        , comma(text, anyOf(",")) {
        for (const auto marker : Markers) {
            markers.emplace_back(text, ignoringCase(marker));
        }
    }

    ForwardSearch href;
    ForwardSearch headingTag;
    ForwardSearch quote;
    ForwardSearch tagEnd;
    ForwardSearch anchorEnd;
    ForwardSearch lineEnd;
    ForwardSearch addressEnd;
    ForwardSearch comma;
    std::vector<ForwardSearch> markers;
};

ClipboardScanner::ClipboardScanner(std::string_view text)
    : m_text(text)
    , m_searches(std::make_unique<Searches>(text)) {}

ClipboardScanner::~ClipboardScanner() = default;

std::optional<ClipboardLink> ClipboardScanner::next() {
    while (m_front < m_text.size()) {
        ClipboardLink link;
        const auto found = findLink(link.location);
        if (!found) {
            m_front = m_text.size();
            return std::nullopt;
        }
        link.category = categoryBefore(found->start);
        m_front = found->after;
        // An empty or relative address is passed over; the scan goes on after it.
        if (link.location.empty() || link.location.find(':') == std::string::npos) {
            continue;
        }
        describe(link, found->anchor);
        if (link.location.starts_with('#')) {
            continue;
        }
        return link;
    }
    return std::nullopt;
}

// The next link's address; nothing when the text holds no more.
std::optional<ClipboardScanner::Found> ClipboardScanner::findLink(std::string& location) {
    auto& searches = *m_searches;
    if (const auto href = searches.href.find(m_front); href != npos) {
        const auto open = searches.quote.find(href);
        const auto close = open == npos ? npos : searches.quote.find(open + 1);
        if (close == npos) {
            location.clear();
            return Found{href, href + 4, true};
        }
        location = decodeCharacterReferences(trimLeftWhitespace(m_text.substr(open + 1, close - open - 1)));
        return Found{href, close + 1, true};
    }
    bool www = false;
    const auto start = nextMarker(www);
    if (start == npos) {
        return std::nullopt;
    }
    auto end = searches.addressEnd.find(start);
    if (end == npos) {
        end = searches.comma.find(start);
    }
    if (end == npos) {
        end = m_text.size();
    }
    location = std::string(www ? "http://" : "") + std::string(m_text.substr(start, end - start));
    // A line break that ends the address ends its description as well.
    const bool lineEnds = end == m_text.size() || m_text[end] == '\r' || m_text[end] == '\n';
    return Found{start, lineEnds ? end : end + 1, false};
}

// Where the first marker that occurs at all starts, in the order of the markers.
std::size_t ClipboardScanner::nextMarker(bool& www) {
    auto& markers = m_searches->markers;
    if (const auto web = std::min(markers[0].find(m_front), markers[1].find(m_front)); web != npos) {
        return web;
    }
    for (std::size_t i = WebMarkers; i < Markers.size(); ++i) {
        if (const auto start = markers[i].find(m_front); start != npos) {
            www = Markers[i] == "www.";
            return start;
        }
    }
    return npos;
}

// The text of the last heading (<h1> to <h6>) between the front and the link, or "Clipboard".
std::string ClipboardScanner::categoryBefore(std::size_t linkStart) {
    std::string category = DefaultCategory;
    auto& headings = m_searches->headingTag;
    for (auto pos = headings.find(m_front); pos < linkStart; pos = headings.find(pos + 1)) {
        const auto tag = m_text.substr(pos);
        if (!isHeadingTag(tag)) {
            continue;
        }
        const auto window = shell::cutToWidth(tag.substr(0, HeadingTagWindow * 4), HeadingTagWindow);
        const auto tagEnd = window.find('>');
        if (tagEnd == std::string::npos) {
            continue;
        }
        const auto text = tag.substr(tagEnd + 1);
        const auto name = shell::cutToWidth(
            decodeCharacterReferences(trimLeftWhitespace(text.substr(0, text.find('<')))), CategoryWidth);
        if (!shell::trimRight(name).empty()) {
            category = name;
        }
    }
    return category;
}

// At most as much as a description or site information holds.
std::string ClipboardScanner::restOfLine(std::size_t from, std::size_t width) {
    const auto end = m_searches->lineEnd.find(from);
    const auto line = m_text.substr(from, end == npos ? npos : end - from);
    return shell::cutToWidth(trimLeftWhitespace(line).substr(0, width * 4), width);
}

// The anchor's text (or the rest of the address's line) describes it; the rest of the line after
// "</a>" is its site information unless more markup follows at once. What an anchor gives is
// copied markup: its character references are resolved, as the HTML reader resolves them.
void ClipboardScanner::describe(ClipboardLink& link, bool anchor) {
    auto& searches = *m_searches;
    if (anchor) {
        if (const auto tagEnd = searches.tagEnd.find(m_front); tagEnd != npos) {
            m_front = tagEnd + 1;
        }
    }
    const auto asText = [anchor](std::string text) { return anchor ? decodeTextReferences(text) : text; };
    const auto end = searches.anchorEnd.find(m_front);
    if (end == npos) {
        link.description = asText(restOfLine(m_front, DescriptionWidth));
        return;
    }
    link.description = asText(oneLine(m_text.substr(m_front, std::min(end - m_front, DescriptionWidth * 4))));
    auto after = restOfLine(end + 4, SiteInfoWidth);
    if (after.starts_with('<')) {
        after.clear();
    }
    link.siteInfo = asText(std::move(after));
    m_front = end + 1;
}

} // namespace qv::import
