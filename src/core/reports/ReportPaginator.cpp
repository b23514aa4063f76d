/*
 * Turns record values into printed pages by measuring text, breaking it into lines and placing the
 * boxes of each band. PageStream takes records one at a time, asks the paginator for each detail's
 * height and lets PageBreaks decide whether the gathered rows must go out first. A full page is
 * then composed as header, details and footer and moved to the sink, whose false result travels
 * back to the caller of add or finish. Heights come from the same wrapping code that later
 * produces the printed lines, so page breaks and page contents agree. finish must follow the last
 * add, or the rows still held are not printed.
 */
#include "reports/ReportPaginator.h"

#include "shell/Text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>

namespace qv::reports {
namespace {

// A field prints on one line: line breaks, tabs and other control characters show as blanks.
std::string oneLine(std::string_view text) {
    // Each control byte becomes exactly one blank, so the length stays the same and byte offsets
    // in the result also hold in `text`. wrapToWidth relies on that.
    std::string line(text);
    for (char& ch : line) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) {
            ch = ' ';
        }
    }
    return line;
}

bool isAccent(utf8proc_int32_t codePoint) {
    const auto category = utf8proc_category(codePoint);
    return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME ||
           category == UTF8PROC_CATEGORY_MC;
}

// The byte offsets after which `text` may be cut, in order, ending with its whole length: after
// every character that no accent follows. A byte that is no UTF-8 counts as one character.
std::vector<std::size_t> cutPoints(std::string_view text) {
    // The list is never empty: empty text gives the single point 0. For "e", a two-byte combining
    // accent and "a", the points are 3 and 4, with none at 1, because the accent belongs to the
    // "e".
    std::vector<std::size_t> points;
    std::size_t offset = 0;
    while (offset < text.size()) {
        utf8proc_int32_t codePoint = 0;
        const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + offset),
                                             static_cast<utf8proc_ssize_t>(text.size() - offset), &codePoint);
        // The end of a character is known only once the next one turns out not to be an accent, so
        // the point recorded is the start of the current character. Offset 0 is skipped because a
        // cut there would leave nothing.
        if (offset > 0 && (length <= 0 || !isAccent(codePoint))) {
            points.push_back(offset);
        }
        offset += length > 0 ? static_cast<std::size_t>(length) : 1;
    }
    points.push_back(text.size());
    return points;
}

std::string_view firstCharacter(std::string_view text) {
    return text.substr(0, cutPoints(text).front());
}

std::vector<std::string_view> paragraphsOf(std::string_view text) {
    std::vector<std::string_view> paragraphs;
    std::size_t start = 0;
    // i runs one past the last byte so that the text after the last break is stored too. Empty
    // text therefore gives one empty paragraph, and a break at the very end gives an empty last
    // one.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') {
            continue;
        }
        paragraphs.push_back(text.substr(start, i - start));
        // "\r\n" counts as one break; without the skip, it would produce an extra blank line.
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    return paragraphs;
}

std::vector<std::string> wordsOf(const std::string& paragraph) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < paragraph.size()) {
        const auto end = std::min(paragraph.find(' ', start), paragraph.size());
        // A run of blanks yields no empty words, so wrapping reduces it to a single blank and
        // drops leading ones.
        if (end > start) {
            words.push_back(paragraph.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

} // namespace

std::string fitToWidth(std::string_view text, double width, const ReportFont& font,
                       const TextMeasure& measure) {
    std::string line = oneLine(text);
    if (line.empty() || measure.width(line, font) <= width) {
        return line;
    }
    const auto points = cutPoints(line);
    // The most characters that fit: points[low - 1] fits (or low is 0), points[high] does not.
    std::size_t low = 0;
    // The whole line was just found too wide, so the last point can serve as the upper bound that
    // does not fit. With four one-byte characters and room for two, low and high go from 0,3 to
    // 2,3 to 2,2, and points[1] = 2 bytes are kept.
    std::size_t high = points.size() - 1;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (measure.width(std::string_view(line).substr(0, points[middle]), font) <= width) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    line.resize(low == 0 ? 0 : points[low - 1]);
    return line;
}

std::string elideToWidth(std::string_view text, double width, const ReportFont& font,
                         const TextMeasure& measure, bool cut) {
    constexpr std::string_view Ellipsis = "\u2026";
    std::string line = oneLine(text);
    // With `cut` set, even a text that fits goes on to get its ellipsis, since its end is already
    // gone.
    if (line.empty() || (!cut && measure.width(line, font) <= width)) {
        return line;
    }
    const double room = width - measure.width(Ellipsis, font);
    // Where the ellipsis alone is wider than the box, the text is cut without one.
    if (room < 0) {
        return fitToWidth(line, width, font, measure);
    }
    // Blanks at the cut are trimmed so that the ellipsis follows the last word directly.
    return std::string(shell::trimRight(fitToWidth(line, room, font, measure))) + std::string(Ellipsis);
}

std::vector<std::string> wrapToWidth(std::string_view text, double width, const ReportFont& font,
                                     const TextMeasure& measure) {
    std::vector<std::string> lines;
    for (const auto paragraph : paragraphsOf(text)) {
        std::string line;
        // Control characters become blanks before the split, so a tab separates words as well.
        for (const auto& word : wordsOf(oneLine(paragraph))) {
            std::string candidate = line.empty() ? word : line + ' ' + word;
            if (measure.width(candidate, font) <= width) {
                line = std::move(candidate);
                continue;
            }
            if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
            }
            std::string_view rest = word;
            // A word too wide for a line is cut into pieces, and its remainder opens the next
            // line, where further words may join it. With room for four characters, "ab cdefghi"
            // gives "ab", "cdef" and "ghi".
            while (!rest.empty() && measure.width(rest, font) > width) {
                std::string piece = fitToWidth(rest, width, font, measure);
                if (piece.empty()) { // not even one character fits: it gets a line of its own
                    piece = std::string(firstCharacter(rest));
                }
                // The piece is at least one byte long here, which guarantees that the loop ends.
                rest.remove_prefix(piece.size());
                lines.push_back(std::move(piece));
            }
            line = std::string(rest);
        }
        // This also runs for a paragraph without words, which is how blank lines inside the text
        // survive.
        lines.push_back(std::move(line));
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

int ReportPaginator::boxHeight(const ReportBox& box, std::size_t lines) const {
    // Rounding up to a whole unit keeps the lines from outgrowing their box: at 166.7 a line takes
    // 167, and three lines take 501.
    const int lineHeight = static_cast<int>(std::ceil(m_measure.lineHeight(box.font)));
    return std::max(box.height, static_cast<int>(lines) * lineHeight);
}

std::vector<std::string> ReportPaginator::boxLines(const ReportBox& box, const ReportRow* row,
                                                   int page) const {
    std::string_view value;
    // `value` is only a view, so `number` and `cut` are declared at function level to outlive it
    // until the lines are built.
    std::string number;
    switch (box.content) {
    case ReportBox::Content::Literal:
        value = box.text;
        break;
    case ReportBox::Content::PageNumber:
        number = pageNumberText(page);
        value = number;
        break;
    case ReportBox::Content::Column:
        // Header and footer bands pass no row, and a row may be shorter than the column index;
        // both leave the value empty.
        if (row != nullptr && box.column < row->size()) {
            value = (*row)[box.column];
        }
        break;
    }
    std::string cut;
    // size() counts bytes, so this is just a first test. Whether something was really removed is
    // decided below by comparing lengths, and only a box that does not wrap marks it with an
    // ellipsis.
    if (box.maxCharacters > 0 && value.size() > box.maxCharacters) {
        cut = shell::cutToWidth(value, box.maxCharacters);
    }
    const bool wasCut = !cut.empty() && cut.size() < value.size();
    if (!cut.empty()) {
        value = cut;
    }
    if (box.wraps) {
        return wrapToWidth(value, box.width, box.font, m_measure);
    }
    if (value.empty()) {
        return {};
    }
    return {elideToWidth(value, box.width, box.font, m_measure, wasCut)};
}

int ReportPaginator::detailHeight(const ReportRow& row) const {
    const auto& detail = m_layout.detail;
    int height = detail.height;
    for (const auto& box : detail.boxes) {
        if (!box.wraps) {
            continue;
        }
        // The space under the box is kept when the box grows. In a band 500 high, a box at 200
        // with height 200 leaves 100 below; grown to 600, it makes the band 900.
        const int below = std::max(0, detail.height - box.top - box.height);
        const auto lines = boxLines(box, &row, 0).size();
        height = std::max(height, box.top + boxHeight(box, lines) + below);
    }
    // The cap lets a single detail fit a page of its own, however long its text.
    return std::min(height, std::max(1, m_layout.detailRoom()));
}

void ReportPaginator::addBand(PrintedPage& page, const ReportBand& band, int top,
                              const ReportRow* row) const {
    // Only a record taller than a whole page is cut, at the page footer.
    const int bottom = row != nullptr ? m_layout.footer.top : m_layout.pageHeight;
    for (const auto& box : band.boxes) {
        auto lines = boxLines(box, row, page.number);
        // An empty wrapping box still goes on the page with its height but no lines.
        if (lines.empty() && !box.wraps) {
            continue;
        }
        PrintedText text;
        text.left = m_layout.bandLeft + box.left;
        text.top = top + box.top;
        text.width = box.width;
        text.font = box.font;
        text.align = box.align;
        text.lineHeight = static_cast<int>(std::ceil(m_measure.lineHeight(box.font)));
        text.height = box.wraps ? boxHeight(box, lines.size()) : box.height;
        // Only whole lines are kept: with 300 left and a line height of 167, one line remains. A
        // box that starts below the limit ends with height 0 and no lines.
        if (text.top + text.height > bottom) {
            text.height = std::max(0, bottom - text.top);
            lines.resize(
                std::min(lines.size(), static_cast<std::size_t>(text.height / std::max(1, text.lineHeight))));
        }
        text.lines = std::move(lines);
        page.texts.push_back(std::move(text));
    }
}

PrintedPage ReportPaginator::composePage(int number, std::size_t firstRow,
                                         const std::vector<ReportRow>& rows) const {
    PrintedPage page;
    page.number = number;
    page.firstRow = firstRow;
    page.rowCount = rows.size();
    addBand(page, m_layout.header, m_layout.header.top, nullptr);
    int top = m_layout.detail.top;
    for (const auto& row : rows) {
        addBand(page, m_layout.detail, top, &row);
        // This must be the height that PageStream gave to PageBreaks, or details could run into
        // the footer.
        top += detailHeight(row);
    }
    addBand(page, m_layout.footer, m_layout.footer.top, nullptr);
    return page;
}

bool PageBreaks::add(int height) {
    // A detail that fills the page exactly still fits. With room for 1000 and details of 400, the
    // third would reach 1200, so it starts a new page with 400 used.
    const bool newPage = m_any && m_used + height > m_room;
    if (newPage) {
        m_used = 0;
    }
    m_used += height;
    m_any = true;
    return newPage;
}

// The paginator is held by reference and must outlive the stream, while the room for details is
// read once, here.
PageStream::PageStream(const ReportPaginator& paginator, Sink sink, int firstNumber, std::size_t firstRow)
    : m_paginator(paginator)
    , m_sink(std::move(sink))
    , m_breaks(paginator.layout().detailRoom())
    , m_firstNumber(firstNumber)
    , m_number(firstNumber)
    , m_nextRow(firstRow) {}

bool PageStream::add(ReportRow row) {
    // The rows gathered so far go out before the new one is stored, because it belongs to the next
    // page. If the sink refuses that page, the new row is not kept.
    if (m_breaks.add(m_paginator.detailHeight(row)) && !flush()) {
        return false;
    }
    m_rows.push_back(std::move(row));
    return true;
}

bool PageStream::flush() {
    auto page = m_paginator.composePage(m_number, m_nextRow, m_rows);
    // The counters move on and the rows are cleared before the sink is called, so a page that the
    // sink answers with false still counts in pagesDone.
    ++m_number;
    m_nextRow += m_rows.size();
    m_rows.clear();
    return m_sink(std::move(page));
}

bool PageStream::finish() {
    // Nothing is left to print after an earlier finish or a refused page. Without any page so far,
    // flush runs even with no rows and produces the header and footer page.
    if (m_rows.empty() && m_number > m_firstNumber) {
        return true;
    }
    return flush();
}

} // namespace qv::reports
