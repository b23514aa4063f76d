#pragma once

#include "import/FormatReader.h"
#include "import/LocationSink.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::import {

// Anchors of any HTML page, with the headings <h1>..<h6> before a link as its category guess, and
// the bookmark files of the browsers: folders (<H3> headings over <DL> lists) and "<DD>" lines that
// describe the location above them. Titles and notes are stored as text, their character references
// resolved.
class HtmlReader final : public FormatReader {
public:
    HtmlReader(std::string& guess, LocationSink& sink);
    void readLine(std::string_view line) override;
    void finish() override;

private:
    void readLinks(std::string_view rest);
    bool endOpenAnchor(std::string_view& rest);
    bool addAnchor(store::LocationsRecord& record, std::string_view& rest);
    void takeMarkup(std::string_view rest, std::size_t end);
    void takeHeading(std::string_view fromTag);
    void describe(std::string_view line);

    // The guess to return to when an open <DL> list closes: the one outside the folder it lists.
    struct List {
        std::string outside;
    };

    std::string& m_guess;
    LocationSink& m_sink;
    bool m_bookmarkFile = false;
    std::vector<List> m_lists;
    // A folder heading (a heading right after "<DT>") whose <DL> list has not opened yet, and the
    // guess before it: a folder without a list is empty, and what follows it is not in it.
    bool m_folderAwaitsList = false;
    bool m_afterItemTag = false;
    std::string m_outsideFolder;
    // An anchor whose start tag goes on past the end of its line; its text follows the ">".
    std::optional<store::LocationsRecord> m_openAnchor;
};

} // namespace qv::import
