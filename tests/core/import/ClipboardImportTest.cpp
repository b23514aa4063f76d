/*
 * Checks how copied text turns into stored links, in two layers. The scanner tests hand text
 * straight to ClipboardScanner and compare the links that next() yields until it runs out. The
 * fixture tests send text through ClipboardImport::addLinks into the test store, then read back
 * rows, categories, status lines and message captions. A fixed clock makes the descriptions
 * written for links without text predictable, and the added hook collects each status line as a
 * link goes in.
 */
#include "ImportFixture.h"

#include "import/ClipboardImport.h"
#include "import/ClipboardScanner.h"
#include "shell/Dates.h"

#include <string>
#include <vector>

namespace qv::import {
namespace {

// location|description|site info|category of every link the scanner finds, in order.
std::vector<std::string> scan(const std::string& text) {
    std::vector<std::string> links;
    ClipboardScanner scanner(text);
    while (const auto link = scanner.next()) {
        links.push_back(link->location + "|" + link->description + "|" + link->siteInfo + "|" +
                        link->category);
    }
    return links;
}

// One row of the table: name is printed when the row fails, and expected holds lines in the form
// scan() builds. An empty list means that the first call of next() already finds nothing.
struct ScanCase {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
};

// The text after a bare address runs to the end of its line, even over another address: in
// HttpAndHttpsInTextOrder the first description contains the second link, which still comes out on
// its own. An ftp address before an http one, or a www address before an https one, is passed
// over. A heading serves the first anchor after it and is then used up, so the next link falls
// back to Clipboard. Character references are decoded in anchors, those for angle brackets
// excepted, and left as they are after a bare address.
const std::vector<ScanCase> scanCases = {
    {"AddressWithTextAfterIt",
     "http://example.com/ A fine site",
     {"http://example.com/|A fine site||Clipboard"}},
    {"AddressAlone", "http://example.com/", {"http://example.com/|||Clipboard"}},
    {"WwwGetsHttp", "see www.example.org today", {"http://www.example.org|today||Clipboard"}},
    {"HttpBeforeAnEarlierFtp",
     "ftp://files.example.com/ and later http://example.com/ here",
     {"http://example.com/|here||Clipboard"}},
    {"HttpAndHttpsInTextOrder",
     "http://a.example/ first https://b.example/ second",
     {"http://a.example/|first https://b.example/ second||Clipboard",
      "https://b.example/|second||Clipboard"}},
    {"HttpsNotMadeHttpWww",
     "www.example.org https://secure.example.org/",
     {"https://secure.example.org/|||Clipboard"}},
    {"MailAddress", "write to mailto:joe@example.com please", {"mailto:joe@example.com|please||Clipboard"}},
    {"OneAddressALine",
     "http://a.example/\r\nhttp://b.example/ Bee\nhttp://c.example/",
     {"http://a.example/|||Clipboard", "http://b.example/|Bee||Clipboard", "http://c.example/|||Clipboard"}},
    {"AngleBracketsEndAnAddress", "Link: <https://x.example/path>", {"https://x.example/path|||Clipboard"}},
    {"CommasWhenNoBlankIsLeft",
     "http://a.example/,http://b.example/",
     {"http://a.example/|http://b.example/||Clipboard", "http://b.example/|||Clipboard"}},
    {"TwoAnchorsHeadingGoesToTheFirst",
     "<h3>Tools</h3>\n<a href=\"http://one.example/\">One</a> the first\n<a "
     "href=\"http://two.example/\">Two</a>",
     {"http://one.example/|One|the first|Tools", "http://two.example/|Two||Clipboard"}},
    {"HashAnchorPassedOver",
     "<a href=\"#top\">Top</a> <a href=\"http://x.example/\">X</a>",
     {"http://x.example/|X||Clipboard"}},
    {"RelativeAnchorPassedOver",
     "<a href=\"page.html\">P</a> <a href=\"\">E</a> <a href=\"http://y.example/\" title=\"t\">Y</a>",
     {"http://y.example/|Y||Clipboard"}},
    {"CharacterReferencesInHrefAndText",
     "<a href=\"http://x.example/?a=1&amp;b=2\">X &amp; Y&#39;s &lt;b&gt;</a> &quot;note&quot;\n"
     "http://plain.example/ Tom &amp; Jerry",
     {"http://x.example/?a=1&b=2|X & Y's &lt;b&gt;|\"note\"|Clipboard",
      "http://plain.example/|Tom &amp; Jerry||Clipboard"}},
    {"OnlyHeadingTagsSetTheCategory",
     "<html><head></head><body><hr><h2 class=\"f\">News &amp; Media</h2><header>x</header>"
     "<a href=\"http://z.example/\">Z</a>",
     {"http://z.example/|Z||News & Media"}},
    {"BookmarkFolderHeading",
     "<DT><H3 ADD_DATE=\"1\">Folder</H3>\n<DT><A HREF=\"https://f.example/\" ADD_DATE=\"2\">F</A>",
     {"https://f.example/|F||Folder"}},
    {"EmptyHeadingKeepsClipboard",
     "<h3></h3><a href=\"http://e.example/\">E</a>",
     {"http://e.example/|E||Clipboard"}},
    {"AnchorTextOverLines",
     "<a href=\"http://m.example/\">\n  Many\n  words\n</a> <b>bold</b>",
     {"http://m.example/|Many   words||Clipboard"}},
    {"UnquotedHrefTakenAsAddress", "<a href=http://q.example/>Q</a>", {"http://q.example/|Q||Clipboard"}},
    {"NothingToFind", "just some words, nothing else", {}},
    {"Empty", "", {}},
};

TEST(ClipboardScanner, FindsTheLinksOfCopiedText) {
    for (const auto& scanCase : scanCases) {
        EXPECT_EQ(scan(scanCase.text), scanCase.expected) << scanCase.name;
    }
}

// Many links without a blank or a marker nearby: each search goes over the text once.
TEST(ClipboardScanner, ScansAMegabyteOfLinks) {
    std::string text;
    while (text.size() < ClipboardImport::ScanLimit) {
        // The number is the length of the text so far, which makes every address different: the
        // first piece is 15 characters long, so the second is numbered 15.
        text += "www.s" + std::to_string(text.size()) + ".example,";
    }
    ClipboardScanner scanner(text);
    std::size_t count = 0;
    while (scanner.next()) {
        ++count;
    }
    // A piece is 14 characters plus its digits, so 20 with a six-digit number. A megabyte holds
    // about fifty thousand of them, and 40000 leaves a margin while still showing that the scan
    // did not stop early.
    EXPECT_GT(count, 40000u);
}

class ClipboardImportTest : public ImportFixture {
protected:
    // Friday, 18 December 2026, 5:30 PM.
    shell::FixedClock clock{shell::dayNumber(2026, 12, 18).value(), shell::timeOfDay(17, 30)};
    std::vector<std::string> statuses;

    // The hook keeps a pointer to the fixture, so the monitor must not outlive the test. With
    // added left at 0 the first stored link is reported as number 1.
    ClipboardImport importer(long added = 0) {
        return ClipboardImport(session, clock, added,
                               {.added = [this](long count, const std::string& location) {
                                   statuses.push_back(ClipboardImport::statusText(count, location));
                               }});
    }
};

TEST_F(ClipboardImportTest, AddsLocationsWithCategoryKeywordAndDescription) {
    auto monitor = importer();
    // One text with three kinds of link: an anchor under a heading, a mail address and a bare www
    // address. The last two have nothing after them on their line, so their descriptions are made
    // from the clock and the address.
    EXPECT_EQ(monitor.addLinks("<h2>Reading</h2><a href=\"https://news.example/\">News</a> daily\n"
                               "and mailto:joe@example.com\nwww.plain.example"),
              3);
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "https://news.example/|News|Reading|daily|https|0",
                          "mailto:joe@example.com|Added from clipboard Dec 18,2026 5:30PM "
                          "mailto:joe@example.com|Clipboard||mailto:|0",
                          "http://www.plain.example|Added from clipboard Dec 18,2026 5:30PM "
                          "http://www.plain.example|Clipboard||http|0",
                      }));
    EXPECT_EQ(categoryNames(), (std::vector<std::string>{"Clipboard", "Reading"}));
    EXPECT_EQ(statuses.back(), "Added 3:  http://www.plain.example");
    EXPECT_TRUE(captions().empty());
}

// A heading copied over several lines names a category on one line.
TEST_F(ClipboardImportTest, AHeadingOverLinesNamesACategoryOnOneLine) {
    // The line break inside the heading becomes one blank and the tab at its end is dropped.
    EXPECT_EQ(importer().addLinks("<h3>Daily\r\nNews\t</h3><a href=\"https://n.example/\">N</a>"), 1);
    EXPECT_EQ(categoryNames(), (std::vector<std::string>{"Daily News"}));
    EXPECT_TRUE(captions().empty());
}

TEST_F(ClipboardImportTest, StoredLocationsInAnyCaseAreNotAddedAgain) {
    auto monitor = importer();
    EXPECT_EQ(monitor.addLinks("http://Example.com/ first"), 1);
    // The result is the monitor's running total, not the links of this text: the first address
    // differs from the stored one in case alone and is skipped, the other raises the count from 1
    // to 2.
    EXPECT_EQ(monitor.addLinks("http://example.COM/ again and http://other.example/"), 2);
    EXPECT_EQ(rows().size(), 2u);
    // The count goes on over the texts of the monitor's life.
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Added 1:  http://Example.com/", "Added 2:  http://other.example/"}));
    EXPECT_TRUE(captions().empty());
}

TEST_F(ClipboardImportTest, ScansTheFirstMegabyteOfALongerText) {
    std::string text = "https://early.example/ kept\n";
    // Fills the text up to one byte short of the limit. The two-byte character added next then
    // straddles the limit, and the cut has to fall before it, at ScanLimit - 1.
    text += std::string(ClipboardImport::ScanLimit - text.size() - 1, 'x');
    text += "\xC3\xA9 https://late.example/ lost";
    const auto part = ClipboardImport::scannedPart(text);
    EXPECT_EQ(part.size(), ClipboardImport::ScanLimit - 1) << "a character is never cut in two";
    EXPECT_EQ(importer().addLinks(text), 1);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ClipboardImportTest, CancelStopsBeforeTheNextLink) {
    int asked = 0;
    // The hook answers no twice and yes at the third question. Asked once before each link, it
    // lets two of the four through.
    ClipboardImport monitor(session, clock, 0, {.cancelRequested = [&asked] { return ++asked > 2; }});
    EXPECT_EQ(monitor.addLinks("http://a.example/ http://b.example/ http://c.example/ http://d.example/"), 2);
    EXPECT_EQ(rows().size(), 2u);
}

TEST(ClipboardImportTexts, StatusAndDescriptionAreCutToTheirWidths) {
    // 319 characters, longer than both the 80 allowed for a status line and the 255 allowed for a
    // description.
    const std::string longAddress = "http://example.com/" + std::string(300, 'a');
    EXPECT_EQ(ClipboardImport::statusText(12, longAddress).size(), 80u);
    // A one-digit day and hour show that neither gets a leading zero, while the minutes keep two
    // digits.
    const shell::LocalDateTime morning{shell::dayNumber(1999, 10, 1).value(), shell::timeOfDay(9, 5)};
    EXPECT_EQ(ClipboardImport::defaultDescription(morning, "http://x/"),
              "Added from clipboard Oct 1,1999 9:05AM http://x/");
    EXPECT_EQ(ClipboardImport::defaultDescription(morning, longAddress).size(), 255u);
}

} // namespace
} // namespace qv::import
