#pragma once

#include "import/FormatReader.h"
#include "import/LocationSink.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::import {

// Anchors of any HTML page, with the headings <h1>..<h6> before a link as its category guess, and
// the bookmark files of the browsers: folders (<H3> headings over <DL> lists) and "<DD>" lines that
// describe the location above them.
class HtmlReader final : public FormatReader {
public:
    HtmlReader(std::string& guess, LocationSink& sink);
    void readLine(std::string_view line) override;

private:
    void readLinks(std::string_view rest);
    void takeMarkup(std::string_view rest, std::size_t end);
    void takeHeading(std::string_view fromTag);
    void describe(std::string_view line);

    std::string& m_guess;
    LocationSink& m_sink;
    bool m_bookmarkFile = false;
    // In a bookmark file: the folder name of every open <DL> list, outermost first.
    std::vector<std::string> m_folders;
};

} // namespace qv::import
