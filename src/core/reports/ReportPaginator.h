#pragma once

#include "reports/ReportLayout.h"
#include "reports/TextMeasure.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::reports {

// The printed values of one record, one per report column.
using ReportRow = std::vector<std::string>;

// One text as it lands on a page: its box from the page's top left corner and its lines, each of
// which fits the box's width.
struct PrintedText {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    ReportFont font;
    TextAlign align = TextAlign::Left;
    int lineHeight = 0;
    std::vector<std::string> lines;
};

struct PrintedPage {
    int number = 1;
    std::size_t firstRow = 0; // the place of the page's first record in the report
    std::size_t rowCount = 0;
    std::vector<PrintedText> texts;
};

// The longest start of `text` that fits `width`, line breaks and other control characters shown as
// blanks; never splits a character, nor a character from the accents that follow it.
std::string fitToWidth(std::string_view text, double width, const ReportFont& font,
                       const TextMeasure& measure);
// `text` on one line in `width`; when it had to be cut (or `cut` says it was cut before), it ends
// with "…" so that the reader sees that more was there.
std::string elideToWidth(std::string_view text, double width, const ReportFont& font,
                         const TextMeasure& measure, bool cut = false);
// `text` broken into lines that fit `width`: at its own line breaks, between words, and inside a word
// that is wider than a line. Blank lines inside the text stay; trailing ones go.
std::vector<std::string> wrapToWidth(std::string_view text, double width, const ReportFont& font,
                                     const TextMeasure& measure);

// Lays out the bands of a layout: what a record's detail takes, and whole pages.
class ReportPaginator final {
public:
    ReportPaginator(const ReportLayout& layout, const TextMeasure& measure)
        : m_layout(layout)
        , m_measure(measure) {}

    const ReportLayout& layout() const { return m_layout; }
    // The height of the record's detail band: its own height, or more where a text block needs
    // more lines, but never more than a page holds.
    int detailHeight(const ReportRow& row) const;
    // The page with the header, the details of `rows` one below the other, and the footer.
    PrintedPage composePage(int number, std::size_t firstRow, const std::vector<ReportRow>& rows) const;

private:
    PrintedText printedBox(const ReportBox& box, int bandTop, const ReportRow* row, int page) const;
    std::vector<std::string> boxLines(const ReportBox& box, const ReportRow* row, int page) const;
    int boxHeight(const ReportBox& box, std::size_t lines) const;
    void addBand(PrintedPage& page, const ReportBand& band, int top, const ReportRow* row) const;

    const ReportLayout& m_layout;
    const TextMeasure& m_measure;
};

// Cuts a stream of details into pages: a detail that does not fit below the ones before starts a
// new page.
class PageBreaks final {
public:
    explicit PageBreaks(int room)
        : m_room(room) {}
    // True when a detail of `height` starts a new page (never the first detail of all).
    bool add(int height);

private:
    int m_room;
    int m_used = 0;
    bool m_any = false;
};

// Fills pages from records as they come and hands over each page when it is complete; a report
// without records is one page with its header and footer.
class PageStream final {
public:
    // False from the sink stops the stream.
    using Sink = std::function<bool(PrintedPage&& page)>;

    PageStream(const ReportPaginator& paginator, Sink sink, int firstNumber = 1, std::size_t firstRow = 0);

    // False when the sink asked to stop.
    bool add(ReportRow row);
    bool finish();
    int pagesDone() const { return m_number - m_firstNumber; }

private:
    bool flush();

    const ReportPaginator& m_paginator;
    Sink m_sink;
    PageBreaks m_breaks;
    std::vector<ReportRow> m_rows;
    int m_firstNumber;
    int m_number;
    std::size_t m_nextRow;
};

} // namespace qv::reports
