#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv::reports {

// Every length of a page layout is in thousandths of an inch.

struct ReportFont {
    std::string family = "Arial";
    int points = 10;
    bool bold = false;
    friend bool operator==(const ReportFont&, const ReportFont&) = default;
};

enum class TextAlign { Left, Center, Right };

// One text box of a band, placed from the band's left edge and top.
struct ReportBox {
    enum class Content { Literal, Column, PageNumber };

    Content content = Content::Literal;
    std::string text;       // what a literal box shows
    std::size_t column = 0; // the row value that a column box shows
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    ReportFont font;
    TextAlign align = TextAlign::Left;
    std::size_t maxCharacters = 0; // only the first N characters are printed; 0 prints them all
    bool wraps = false;            // a text block of wrapped lines; its band grows to hold them
};

struct ReportBand {
    int top = 0;    // from the page's top edge; the detail band's is where the first record goes
    int height = 0; // the detail band's is the least room one record takes
    std::vector<ReportBox> boxes;
};

// A page layout: a page header, a detail band printed once per record, and a page footer, all three
// as wide as the printable band.
struct ReportLayout {
    std::string title;
    int pageWidth = 8500; // US Letter
    int pageHeight = 11000;
    int bandLeft = 1000;
    int bandWidth = 6000;
    ReportBand header;
    ReportBand detail;
    ReportBand footer;

    // The room for details on a page: from the detail band's top to the page footer.
    int detailRoom() const { return footer.top - detail.top; }
};

// "Page" and the number right-aligned in four positions, leading positions blank: "Page    7".
std::string pageNumberText(int page);

ReportBox literalBox(std::string text, int left, int top, int width, int height, ReportFont font = {},
                     TextAlign align = TextAlign::Left);
ReportBox columnBox(std::size_t column, int left, int top, int width, int height,
                    std::size_t maxCharacters = 0, TextAlign align = TextAlign::Left);
// "Page" and the number at left 5250, 700 wide, in Arial 8 points.
ReportBand pageFooter(int top = 9000, int height = 219);

} // namespace qv::reports
