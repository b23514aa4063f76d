#include "import/HtmlReader.h"

#include "import/CharacterReferences.h"
#include "import/TextSearch.h"
#include "shell/Text.h"

namespace qv::import {
namespace {

constexpr std::size_t npos = std::string_view::npos;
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
    if (!m_bookmarkFile && findIgnoringCase(line, "<!doctype") != npos &&
        findIgnoringCase(line, "-bookmark") != npos) {
        m_bookmarkFile = true;
    }
    std::string_view rest = line;
    if (m_openAnchor) {
        if (!endOpenAnchor(rest)) {
            return;
        }
    } else if (m_bookmarkFile && m_sink.hasLastAdded()) {
        describe(trimLeftWhitespace(line));
    }
    readLinks(rest);
}

void HtmlReader::finish() {
    if (m_openAnchor) {
        auto record = std::move(*m_openAnchor);
        m_openAnchor.reset();
        (void)m_sink.addLocation(record);
    }
}

// "<DD>text<BR>" under a bookmark gives it the text as site information.
void HtmlReader::describe(std::string_view line) {
    if (!startsWithIgnoringCase(line, "<dd>")) {
        return;
    }
    std::string_view text = line.substr(4);
    if (const auto br = text.find("<BR>"); br != npos) {
        text = text.substr(0, br);
    }
    m_sink.describeLastAdded(decodeTextReferences(text));
}

void HtmlReader::readLinks(std::string_view rest) {
    while (true) {
        const auto href = findIgnoringCase(rest, "href");
        takeMarkup(rest, href == npos ? rest.size() : href);
        if (href == npos) {
            return;
        }
        rest = rest.substr(href);
        const auto open = rest.find('"');
        const auto close = open == npos ? open : rest.find('"', open + 1);
        if (close == npos) {
            return;
        }
        const auto location = trimLeftWhitespace(rest.substr(open + 1, close - open - 1));
        // A relative link ends the search of its line.
        if (location.empty() || location.find(':') == npos) {
            return;
        }
        rest = rest.substr(close + 1);
        store::LocationsRecord record;
        record.Location = decodeCharacterReferences(location);
        const auto tagEnd = rest.find('>');
        if (tagEnd == npos) {
            m_openAnchor = std::move(record);
            return;
        }
        rest = rest.substr(tagEnd + 1);
        if (!addAnchor(record, rest)) {
            return;
        }
    }
}

// The open anchor's start tag ends at the first ">" of a later line. A "<" before it means that the
// tag was never closed: the anchor has no text, and the line is read as any other.
bool HtmlReader::endOpenAnchor(std::string_view& rest) {
    const auto tagEnd = rest.find('>');
    const auto nextTag = rest.find('<');
    if (tagEnd == npos && nextTag == npos) {
        return false; // still inside the tag
    }
    auto record = std::move(*m_openAnchor);
    m_openAnchor.reset();
    if (nextTag < tagEnd) {
        return m_sink.addLocation(record) != AddResult::EndOfLine;
    }
    rest = rest.substr(tagEnd + 1);
    return addAnchor(record, rest);
}

// `rest` starts after the anchor's start tag: the text up to "</a>" (or the rest of the line)
// describes the location, and the text after "</a>" is its site information. False when the rest of
// the line is not to be searched; otherwise `rest` goes on after the anchor.
bool HtmlReader::addAnchor(store::LocationsRecord& record, std::string_view& rest) {
    if (const auto end = findIgnoringCase(rest, "</a>"); end != npos) {
        record.Description = decodeTextReferences(trimLeftWhitespace(rest.substr(0, end)));
        const auto after = trimLeftWhitespace(rest.substr(end + 4));
        record.SiteInfo = after.starts_with('<') ? std::string{} : decodeTextReferences(after);
        rest = rest.substr(end + 1);
    } else {
        record.Description = decodeTextReferences(trimLeftWhitespace(rest));
    }
    return m_sink.addLocation(record) != AddResult::EndOfLine;
}

// The tags before the next link, in line order: every heading sets the guess, so the last one wins.
// In a bookmark file a folder is a heading after "<DT>" over a <DL> list; its closing </DL> returns
// to the guess outside it, and a folder whose next item comes before any list is empty.
void HtmlReader::takeMarkup(std::string_view rest, std::size_t end) {
    for (auto pos = rest.find('<'); pos < end; pos = rest.find('<', pos + 1)) {
        const auto tag = rest.substr(pos);
        const bool itemTag = m_bookmarkFile && isTag(tag, "dt");
        if (isHeadingTag(tag)) {
            takeHeading(tag);
        } else if (m_bookmarkFile && isTag(tag, "dl")) {
            m_lists.push_back({m_folderAwaitsList ? m_outsideFolder : m_guess});
            m_folderAwaitsList = false;
        } else if (m_bookmarkFile && isTag(tag, "/dl")) {
            if (!m_lists.empty()) {
                m_guess = std::move(m_lists.back().outside);
                m_lists.pop_back();
            }
            m_folderAwaitsList = false;
        } else if (itemTag && m_folderAwaitsList) {
            m_guess = m_outsideFolder;
            m_folderAwaitsList = false;
        }
        m_afterItemTag = itemTag;
    }
}

void HtmlReader::takeHeading(std::string_view fromTag) {
    if (m_afterItemTag) {
        m_outsideFolder = m_guess;
        m_folderAwaitsList = true;
    }
    const std::string window = shell::cutToWidth(fromTag, HeadingTagWindow);
    const auto tagEnd = window.find('>');
    if (tagEnd == std::string::npos) {
        m_guess.clear();
    } else {
        // A folder name is text: "News &amp; Media" is the folder "News & Media".
        const auto text = fromTag.substr(tagEnd + 1);
        const auto name = decodeCharacterReferences(text.substr(0, text.find('<')));
        m_guess = shell::cutToWidth(trimLeftWhitespace(name), GuessWidth);
    }
    // A folder heading starts a new item: a "<DD>" after it describes the folder, not the link above.
    m_sink.forgetLastAdded();
}

} // namespace qv::import
