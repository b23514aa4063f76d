/*
 * Builds the common pieces of a page layout: boxes with fixed text, boxes bound to one value of a
 * row, and a footer whose page number is filled in only when a page is composed.
 */
#include "reports/ReportLayout.h"

#include <utility>

namespace qv::reports {

std::string pageNumberText(int page) {
    std::string number = std::to_string(page);
    // The test keeps the unsigned subtraction below from wrapping: 7 gets three blanks, 12345
    // stays as it is.
    if (number.size() < 4) {
        number.insert(0, 4 - number.size(), ' ');
    }
    return "Page " + number;
}

ReportBox literalBox(std::string text, int left, int top, int width, int height, ReportFont font,
                     TextAlign align) {
    ReportBox box;
    box.text = std::move(text);
    box.left = left;
    box.top = top;
    box.width = width;
    box.height = height;
    box.font = std::move(font);
    box.align = align;
    return box;
}

ReportBox columnBox(std::size_t column, int left, int top, int width, int height, std::size_t maxCharacters,
                    TextAlign align) {
    ReportBox box;
    box.content = ReportBox::Content::Column;
    box.column = column;
    box.left = left;
    box.top = top;
    box.width = width;
    box.height = height;
    box.maxCharacters = maxCharacters;
    box.align = align;
    return box;
}

ReportBand pageFooter(int top, int height) {
    // The text stays empty because the next line switches the content to the page number.
    ReportBox number = literalBox({}, 5250, 20, 700, 180, ReportFont{.points = 8});
    number.content = ReportBox::Content::PageNumber;
    return ReportBand{.top = top, .height = height, .boxes = {number}};
}

} // namespace qv::reports
