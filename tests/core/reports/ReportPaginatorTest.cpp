/*
 * Checks how report rows become pages, using a fixed width per character so that each expected
 * cut, line break and position can be worked out by hand. Some tests call the text helpers or
 * PageBreaks directly. The others send rows through paginate, which drives a PageStream and
 * collects the finished pages, and then pick texts out of a page by their left edge with textsAt.
 * Expected positions are sums of the band's place on the page, the records before and the field's
 * place in its band.
 */
#include "reports/ReportPaginator.h"
#include "FixedPitchMeasure.h"
#include "reports/FixedReports.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::reports {
namespace {

const ReportFont Plain;

// The texts of a page whose box starts at `left` (from the page edge), in top to bottom; only those of
// the details unless `all`.
std::vector<const PrintedText*> textsAt(const PrintedPage& page, int left, bool all = false) {
    // The pointers refer into the page, so the page must outlive the result; a page built in the
    // same expression lasts until that expression ends.
    std::vector<const PrintedText*> found;
    for (const auto& text : page.texts) {
        // The details lie from 1540 up to 9000. A column heading at 1310 and the page number at
        // 9020 fall outside and need `all`.
        if (text.left == left && (all || (text.top >= 1540 && text.top < 9000))) {
            found.push_back(&text);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const PrintedText* a, const PrintedText* b) { return a->top < b->top; });
    return found;
}

std::vector<PrintedPage> paginate(const ReportLayout& layout, const TextMeasure& measure,
                                  const std::vector<ReportRow>& rows) {
    const ReportPaginator paginator(layout, measure);
    std::vector<PrintedPage> pages;
    PageStream stream(paginator, [&pages](PrintedPage&& page) {
        pages.push_back(std::move(page));
        return true;
    });
    for (const auto& row : rows) {
        EXPECT_TRUE(stream.add(row));
    }
    // finish hands over the page still being filled; with no rows at all it still yields one page,
    // as the empty report shows.
    EXPECT_TRUE(stream.finish());
    return pages;
}

ReportRow locationRow(int number, std::string location = {}) {
    if (location.empty()) {
        location = "https://site" + std::to_string(number) + ".example/";
    }
    // The order is that of the report's fields: location, description, category, rating, keyword.
    // The rating is the last digit of the number, so row 14 has rating 4.
    return {location, "Site " + std::to_string(number), "News", std::to_string(number % 10), "https"};
}

TEST(ReportTextTest, FitsTextToItsBoxWithoutSplittingCharacters) {
    const FixedPitchMeasure measure; // 60 per character
    struct Case {
        const char* name;
        const char* text;
        double width;
        const char* fitted;
    };
    // At 60 a character, 250 holds four (240) and 310 holds five, counted as characters and not
    // bytes. In the accent case 150 has room for a and b but not for the combining accent after
    // them (180), so b goes too. That literal is split before c because the hex escape would
    // otherwise take c as another digit.
    const Case cases[] = {
        {"fits whole", "abc", 180, "abc"},
        {"cut to what fits", "abcdef", 250, "abcd"},
        {"nothing fits", "abc", 50, ""},
        {"accented letters count once", "\xC3\xA9t\xC3\xA9 d\xC3\xA9j\xC3\xA0", 310, "\xC3\xA9t\xC3\xA9 d"},
        {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 130, "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"an accent stays with its letter",
         "ab\xCC\x81"
         "c",
         150, "a"},
        {"line breaks and tabs show as blanks", "a\nb\tc", 300, "a b c"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(fitToWidth(test.text, test.width, Plain, measure), test.fitted) << test.name;
    }
}

TEST(ReportTextTest, WrapsAtLineBreaksBetweenWordsAndInsideLongWords) {
    const FixedPitchMeasure measure;
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
    };
    // "the quick" takes nine characters and "brown" would pass the width, so the line ends there
    // and the blank is dropped. The 25 letters without a blank break after ten and twenty, and the
    // last five share their line with z. CR LF, CR and LF each end one line, and a break at the
    // very end adds no blank line.
    const Case cases[] = {
        // 10 characters to a line
        {"empty", "", {}},
        {"one line", "short text", {"short text"}},
        {"between words", "the quick brown fox jumps", {"the quick", "brown fox", "jumps"}},
        {"a long word is broken", "abcdefghijklmnopqrstuvwxy z", {"abcdefghij", "klmnopqrst", "uvwxy z"}},
        {"own line breaks, blank lines kept", "one\r\n\r\ntwo\rthree\n", {"one", "", "two", "three"}},
        {"runs of blanks collapse", "a    b", {"a b"}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(wrapToWidth(test.text, 600, Plain, measure), test.lines) << test.name;
    }
}

TEST(ReportTextTest, PageNumberIsRightAlignedInFourPositions) {
    EXPECT_EQ(pageNumberText(1), "Page    1");
    EXPECT_EQ(pageNumberText(42), "Page   42");
    // Four positions are a minimum: a longer number widens the text instead of losing digits.
    EXPECT_EQ(pageNumberText(12345), "Page 12345");
}

TEST(ReportPaginatorTest, LocationReportsHoldFourteenRecordsAPage) {
    const FixedPitchMeasure measure(10);
    const auto layout = fixedReportLayout(FixedReport::Location);
    std::vector<ReportRow> rows;
    for (int i = 0; i < 30; ++i) {
        rows.push_back(locationRow(i));
    }
    const auto pages = paginate(layout, measure, rows);
    ASSERT_EQ(pages.size(), 3u);
    // Fourteen records of 510 from 1720 end at 8860; a fifteenth would end at 9370, past the page
    // number at 9020. Thirty rows thus give 14, 14 and 2.
    const std::size_t firstRows[] = {0, 14, 28};
    const std::size_t rowCounts[] = {14, 14, 2};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(pages[i].firstRow, firstRows[i]);
        EXPECT_EQ(pages[i].rowCount, rowCounts[i]);
    }
    // Band left 1000 + the location's left 52; the band starts at 1720, each record takes 510.
    const auto locations = textsAt(pages[1], 1052);
    ASSERT_EQ(locations.size(), 14u);
    EXPECT_EQ(locations[0]->lines, std::vector<std::string>{"https://site14.example/"});
    EXPECT_EQ(locations[0]->top, 1720 + 52);
    EXPECT_EQ(locations[13]->top, 1720 + 13 * 510 + 52);
    const auto descriptions = textsAt(pages[1], 1042);
    ASSERT_EQ(descriptions.size(), 14u);
    EXPECT_EQ(descriptions[0]->top, 1720 + 219);
    const auto footer = textsAt(pages[2], 6250, true);
    ASSERT_EQ(footer.size(), 1u);
    EXPECT_EQ(footer[0]->lines, std::vector<std::string>{"Page    3"});
    EXPECT_EQ(footer[0]->top, 9020);
    EXPECT_EQ(footer[0]->font.points, 8);
}

// A page takes details until the next one would pass its room: one that fills it exactly stays.
TEST(ReportPaginatorTest, APageExactlyFullKeepsItsLastDetail) {
    struct Case {
        const char* name;
        std::vector<int> heights;
        std::vector<bool> breaks;
    };
    // add answers whether the detail starts a new page. 40 + 60 fills the 100 and stays, and the 1
    // after it breaks; 40 + 61 breaks at once. A first detail of 150 is no break, since a new page
    // would give it no more room.
    const Case cases[] = {
        {"exactly full", {40, 60, 1}, {false, false, true}},
        {"one over", {40, 61}, {false, true}},
        {"as tall as the page", {100, 100}, {false, true}},
        {"taller than the page, first of all", {150, 10}, {false, true}},
    };
    for (const auto& test : cases) {
        PageBreaks breaks(100);
        std::vector<bool> found;
        for (const int height : test.heights) {
            found.push_back(breaks.add(height));
        }
        EXPECT_EQ(found, test.breaks) << test.name;
    }
}

TEST(ReportPaginatorTest, DescriptionReportExchangesTheLines) {
    const FixedPitchMeasure measure(10);
    const auto pages = paginate(fixedReportLayout(FixedReport::Description), measure, {locationRow(1)});
    ASSERT_EQ(pages.size(), 1u);
    // The description now stands where the location was, with the location below it. `all` is
    // needed because the heading at 1310 lies above the details.
    const auto atLeft = textsAt(pages[0], 1052, true); // heading "Location" is at 1050
    ASSERT_EQ(atLeft.size(), 3u);                      // heading "Description", the description, the location
    EXPECT_EQ(atLeft[0]->lines, std::vector<std::string>{"Description"});
    EXPECT_EQ(atLeft[0]->top, 1310);
    EXPECT_EQ(atLeft[1]->lines, std::vector<std::string>{"Site 1"});
    EXPECT_EQ(atLeft[1]->top, 1720 + 52);
    EXPECT_EQ(atLeft[2]->lines, std::vector<std::string>{"https://site1.example/"});
    EXPECT_EQ(atLeft[2]->top, 1720 + 219);
}

TEST(ReportPaginatorTest, FieldsAreCutAtTheirLengthAndToTheirBox) {
    const auto layout = fixedReportLayout(FixedReport::Location);
    const std::string longLocation = "https://" + std::string(150, 'i');
    ReportRow row = locationRow(1, longLocation);
    row[CategoryText] = std::string(40, 'c');

    // Narrow characters: the first 100 characters fit their box; what was cut ends with "…".
    const std::string mark = "\u2026";
    auto pages = paginate(layout, FixedPitchMeasure(10), {row});
    EXPECT_EQ(textsAt(pages[0], 1052).at(0)->lines.at(0), longLocation.substr(0, 100) + mark);
    EXPECT_EQ(textsAt(pages[0], 5469).at(0)->lines.at(0), std::string(30, 'c') + mark);
    // Wide ones: only what fits the 4396 of the box, the mark included.
    pages = paginate(layout, FixedPitchMeasure(60), {row});
    // 4396 / 60 gives 73 characters, one of them the mark, so 72 of the location stay. The
    // category's box holds 18, so 17 stay.
    EXPECT_EQ(textsAt(pages[0], 1052).at(0)->lines.at(0), longLocation.substr(0, 72) + mark);
    EXPECT_EQ(textsAt(pages[0], 5469).at(0)->lines.at(0), std::string(17, 'c') + mark);
    // The length counts characters, not bytes: 40 "é" are cut to 30, 20 of them stay whole.
    const auto accents = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "\xC3\xA9";
        }
        return text;
    };
    row[CategoryText] = accents(40);
    pages = paginate(layout, FixedPitchMeasure(10), {row});
    EXPECT_EQ(textsAt(pages[0], 5469).at(0)->lines.at(0), accents(30) + mark);
    // 20 accented letters take 40 bytes, so a limit of 30 bytes would have cut them.
    row[CategoryText] = accents(20);
    pages = paginate(layout, FixedPitchMeasure(10), {row});
    EXPECT_EQ(textsAt(pages[0], 5469).at(0)->lines.at(0), accents(20));
    // A text that fits is shown as it is.
    row[CategoryText] = "News";
    pages = paginate(layout, FixedPitchMeasure(60), {row});
    EXPECT_EQ(textsAt(pages[0], 5469).at(0)->lines.at(0), "News");
}

TEST(ReportPaginatorTest, EmptyReportIsOnePageWithHeaderAndFooter) {
    const FixedPitchMeasure measure;
    const auto pages = paginate(fixedReportLayout(FixedReport::Rating), measure, {});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].rowCount, 0u);
    std::vector<std::string> texts;
    for (const auto& text : pages[0].texts) {
        texts.push_back(text.lines.at(0));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"URLs by Rating", "Location", "Category", "Rating",
                                               "Description", "Keyword", "Page    1"}));
}

TEST(ReportPaginatorTest, CategoryMemoWrapsAndGrowsItsDetail) {
    const FixedPitchMeasure measure; // 3510 / 60: 58 characters to a line of 160
    const auto layout = fixedReportLayout(FixedReport::Categories);
    const ReportPaginator paginator(layout, measure);
    const std::string word = "word567 ";
    std::string memo;
    // Seven words with the blanks between them take 55 characters; an eighth would need 63 where
    // 58 fit. Fifty words fill seven lines and leave one word for the eighth.
    for (int i = 0; i < 50; ++i) {
        memo += word; // 400 characters: 7 words to a line, 8 lines
    }
    // One line needs only 31 + 160 + 21 = 212, so 260 is the least height of a detail. The memo's
    // eight lines make 1332 and push past it.
    EXPECT_EQ(paginator.detailHeight({"Empty", ""}), 260);
    EXPECT_EQ(paginator.detailHeight({"One line", "Short"}), 260);
    EXPECT_EQ(paginator.detailHeight({"Long", memo}), 31 + 8 * 160 + 21);

    // 26 short categories fill the page so far that the long one goes to the next.
    std::vector<ReportRow> rows(26, ReportRow{"Short", "Short"});
    // 26 details of 260 from 1540 end at 8300; another 1332 would end at 9632, so the long one
    // moves on whole rather than being split.
    rows.push_back({"Long", memo});
    const auto pages = paginate(layout, measure, rows);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].rowCount, 26u);
    const auto memos = textsAt(pages[1], 1000 + 2427);
    ASSERT_EQ(memos.size(), 1u);
    const auto& block = *memos[0];
    EXPECT_EQ(block.top, 1540 + 31);
    EXPECT_EQ(block.lines.size(), 8u);
    EXPECT_EQ(block.lines[0], "word567 word567 word567 word567 word567 word567 word567");
    EXPECT_EQ(block.height, 8 * 160);
    // An empty description is an empty block.
    EXPECT_TRUE(textsAt(paginate(layout, measure, {{"Empty", ""}})[0], 3427).at(0)->lines.empty());
}

TEST(ReportPaginatorTest, RecordTallerThanAPageIsCutAtTheFooter) {
    const FixedPitchMeasure measure;
    std::string memo;
    // 80 lines of 160 are 12800, more than a page holds.
    for (int i = 0; i < 80; ++i) {
        memo += "line\n";
    }
    const auto layout = fixedReportLayout(FixedReport::Categories);
    const auto pages = paginate(layout, measure, {{"First", "x"}, {"Tall", memo}});
    ASSERT_EQ(pages.size(), 2u);
    const auto& block = *textsAt(pages[1], 3427).at(0);
    EXPECT_LE(block.top + block.height, layout.footer.top);
    // The integer division counts the whole lines above the footer: a line that would cross it is
    // left out, and the rest of the memo gets no third page.
    EXPECT_EQ(block.lines.size(), static_cast<std::size_t>((layout.footer.top - block.top) / 160));
}

} // namespace
} // namespace qv::reports
