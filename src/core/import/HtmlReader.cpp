#include "import/HtmlReader.h"

#include "import/TextSearch.h"
#include "shell/Text.h"

namespace qv::import {
namespace {

constexpr std::size_t GuessWidth = 30;
constexpr std::size_t HeadingTagWindow = 255;

bool isTag(std::string_view tag, std::string_view lowerName) {
    return startsWithIgnoringCase(tag.substr(1), lowerName) && endsTagName(tag, lowerName.size() + 1);
}

} // namespace

HtmlReader::HtmlReader(std::string& guess, LocationSink& sink)
    : m_guess(guess)
    , m_sink(sink) {}

void HtmlReader::readLine(std::string_view line) {
    if (!m_bookmarkFile && findIgnoringCase(line, "<!doctype") != std::string_view::npos &&
        findIgnoringCase(line, "-bookmark") != std::string_view::npos) {
        m_bookmarkFile = true;
    }
    if (m_bookmarkFile && m_sink.hasLastAdded()) {
        describe(shell::trimLeft(line));
    }
    readLinks(line);
}

// "<DD>text<BR>" under a bookmark gives it the text as site information.
void HtmlReader::describe(std::string_view line) {
    if (!startsWithIgnoringCase(line, "<dd>")) {
        return;
    }
    std::string_view text = line.substr(4);
    if (const auto br = text.find("<BR>"); br != std::string_view::npos) {
        text = text.substr(0, br);
    }
    m_sink.describeLastAdded(text);
}

void HtmlReader::readLinks(std::string_view rest) {
    while (true) {
        const auto href = findIgnoringCase(rest, "href");
        takeMarkup(rest, href == std::string_view::npos ? rest.size() : href);
        if (href == std::string_view::npos) {
            return;
        }
        rest = rest.substr(href);
        const auto open = rest.find('"');
        const auto close = open == std::string_view::npos ? open : rest.find('"', open + 1);
        if (close == std::string_view::npos) {
            return;
        }
        const auto location = shell::trimLeft(rest.substr(open + 1, close - open - 1));
        // A relative link ends the search of its line.
        if (location.empty() || location.find(':') == std::string_view::npos) {
            return;
        }
        rest = rest.substr(close + 1);
        const auto tagEnd = rest.find('>');
        rest = tagEnd == std::string_view::npos ? std::string_view{} : rest.substr(tagEnd + 1);

        store::LocationsRecord record;
        record.Location = decodeCharacterReferences(location);
        if (const auto end = findIgnoringCase(rest, "</a>"); end != std::string_view::npos) {
            record.Description = shell::trimLeft(rest.substr(0, end));
            const auto after = shell::trimLeft(rest.substr(end + 4));
            record.SiteInfo = after.starts_with('<') ? std::string_view{} : after;
            rest = rest.substr(end + 1);
        } else {
            record.Description = shell::trimLeft(rest);
        }
        if (m_sink.addLocation(record) == AddResult::EndOfLine) {
            return;
        }
    }
}

// The tags before the next link, in line order: every heading sets the guess, so the last one wins;
// in a bookmark file a closing </DL> returns to the folder that holds the list.
void HtmlReader::takeMarkup(std::string_view rest, std::size_t end) {
    for (auto pos = rest.find('<'); pos < end; pos = rest.find('<', pos + 1)) {
        const auto tag = rest.substr(pos);
        if (isHeadingTag(tag)) {
            takeHeading(tag);
        } else if (m_bookmarkFile && isTag(tag, "dl")) {
            m_folders.push_back(m_guess);
        } else if (m_bookmarkFile && isTag(tag, "/dl") && !m_folders.empty()) {
            m_folders.pop_back();
            if (!m_folders.empty()) {
                m_guess = m_folders.back();
            }
        }
    }
}

void HtmlReader::takeHeading(std::string_view fromTag) {
    const std::string window = shell::cutToWidth(fromTag, HeadingTagWindow);
    const auto tagEnd = window.find('>');
    if (tagEnd == std::string::npos) {
        m_guess.clear();
    } else {
        // A folder name is text: "News &amp; Media" is the folder "News & Media".
        const auto text = fromTag.substr(tagEnd + 1);
        const auto name = decodeCharacterReferences(text.substr(0, text.find('<')));
        m_guess = shell::cutToWidth(shell::trimLeft(name), GuessWidth);
    }
    // A folder heading starts a new item: a "<DD>" after it describes the folder, not the link above.
    m_sink.forgetLastAdded();
}

} // namespace qv::import
