/*
 * Runs the import readers over small inputs and compares what they store with rows written by
 * hand. Each table entry names a kind and gives its input inline or as a fixture; contentOf()
 * turns either into bytes, importText() imports them as that kind, and rows() lists the stored
 * locations. The instantiation at the end makes a test of each entry, so a new case needs only a
 * new entry. Besides the rows, the test checks the count and the final status, so an entry can
 * also state that nothing is stored.
 */
#include "ImportFixture.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv::import {
namespace {

struct ReaderCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Selects the reader, and with it the rules: an address in capitals is found in an HTML anchor
    // but passed over in plain text, where the scheme must be in lower case.
    const char* kind;
    // Inline input cannot itself begin with "@", since contentOf() would take the rest for a file
    // name.
    std::string content; // or, when it starts with "@", the fixture of that name in tests/data
    // One row per stored location in the order added (see ImportFixture::rows)
    std::vector<std::string> expected;
};

// Returns the bytes to import. A fixture that cannot be opened yields an empty string, which shows
// up as missing rows in a case that expects some.
std::string contentOf(const ReaderCase& c) {
    if (!c.content.starts_with('@')) {
        return c.content;
    }
    // The "@" is cut off and the rest is a path below the test data directory. Binary mode matters
    // because some fixtures are not UTF-8 and their bytes must arrive unchanged.
    std::ifstream file(test::testDataDir() / c.content.substr(1), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Makes the reader treat the input as a bookmark file, where a <DD> line describes the link above
// it; without this line the same markup gives no site information. It must stay defined above
// readerCases, whose entries are built from it during static initialisation in order of
// definition.
const std::string bookmarkHeader = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";

// Some rules the rows rest on: a link before any heading goes to the folder "New". A relative or
// "#" link ends its line, so of C, "#top" and D only C is stored. Folder names are decoded first
// and then cut to 30 characters. Keywords are cut to 10, so "verylongscheme" gives "verylongsc".
// Ratings are held between -99 and 99, so 150 becomes 99. In plain text the rest of the line after
// an address serves as both title and site information.
const std::vector<ReaderCase> readerCases = {
    {"BookmarkFolderAnchorAndDescription",
     HtmlDocument,
     bookmarkHeader + "<DL><p>\n<DT><H3 ADD_DATE=\"1\">Tools</H3>\n<DL><p>\n"
                      "<DT><A HREF=\"https://tools.example.com/\" ADD_DATE=\"2\">Tool box</A>\n"
                      "  <dd>Handy things<BR>\n",
     {"https://tools.example.com/|Tool box|Tools|Handy things|https|0"}},
    {"DescriptionLineWithoutBookmarkHeader",
     HtmlDocument,
     "<html><body>\n<a href=\"http://a.example.com/\">A</a>\n<DD>not a description<BR>\n",
     {"http://a.example.com/|A|New||http|0"}},
    {"RelativeLinkEndsItsLine",
     HtmlDocument,
     "<a href=\"page.htm\">local</a> <a href=\"http://b.example.com/\">B</a>\n"
     "<a href=\"http://c.example.com/\">C</a> <a href=\"#top\">top</a> <a "
     "href=\"http://d.example.com/\">D</a>\n",
     {"http://c.example.com/|C|New||http|0"}},
    {"TwoAnchorsOnALineInOrder",
     HtmlDocument,
     "<h2>Pair</h2><a href=\"http://one.example.com/\">One</a> <a href=\"http://two.example.com/\">Two</a> "
     "tail\n",
     {"http://one.example.com/|One|Pair||http|0", "http://two.example.com/|Two|Pair|tail|http|0"}},
    {"AnchorClosedOnALaterLine",
     HtmlDocument,
     "<a href=\"http://long.example.com/\">Text that goes on\nand ends here</a>\n",
     {"http://long.example.com/|Text that goes on|New||http|0"}},
    {"SiteInfoIsTheTextAfterTheAnchor",
     HtmlDocument,
     "<a href=\"http://s.example.com/\"><b>Bold</b> name</a>   about the site\n",
     {"http://s.example.com/|<b>Bold</b> name|New|about the site|http|0"}},
    {"HeadingCutTo30Characters",
     HtmlDocument,
     "<h2>A heading of exactly forty characters.</h2>\n<a href=\"http://h.example.com/\">H</a>\n",
     {"http://h.example.com/|H|A heading of exactly forty cha||http|0"}},
    {"SeparatorBetweenLinksOfAFolder",
     HtmlDocument,
     bookmarkHeader + "<DT><H3>Music</H3>\n<DL><p>\n<DT><A HREF=\"http://m1.example.com/\">M1</A>\n<HR>\n"
                      "<DT><A HREF=\"http://m2.example.com/\">M2</A>\n</DL><p>\n",
     {"http://m1.example.com/|M1|Music||http|0", "http://m2.example.com/|M2|Music||http|0"}},
    {"SeparatorAndFolderHeadingOnOneLine",
     HtmlDocument,
     "<hr><h3>Sport</h3><a href=\"http://sport.example.com/\">Sport</a>\n<html><head><header>\n"
     "<a href=\"http://more.example.com/\">More</a>\n",
     {"http://sport.example.com/|Sport|Sport||http|0", "http://more.example.com/|More|Sport||http|0"}},
    {"LinkAfterANestedFolderBelongsToTheOuterFolder",
     HtmlDocument,
     bookmarkHeader + "<DL><p>\n<DT><H3>Outer</H3>\n<DL><p>\n<DT><H3>Inner</H3>\n<DL><p>\n"
                      "<DT><A HREF=\"http://in.example.com/\">In</A>\n</DL><p>\n"
                      "<DT><A HREF=\"http://out.example.com/\">Out</A>\n</DL><p>\n</DL><p>\n",
     {"http://in.example.com/|In|Inner||http|0", "http://out.example.com/|Out|Outer||http|0"}},
    {"FolderDescriptionIsNotGivenToTheLinkAbove",
     HtmlDocument,
     bookmarkHeader + "<DT><A HREF=\"http://x.example.com/\">X</A>\n<DD>about X\n<DT><H3>Folder</H3>\n"
                      "<DD>about the folder\n",
     {"http://x.example.com/|X|New|about X|http|0"}},
    {"DescriptionAfterADuplicateChangesNothing",
     HtmlDocument,
     bookmarkHeader + "<DT><A HREF=\"http://y.example.com/\">Y</A>\n<DD>first\n"
                      "<DT><A HREF=\"http://y.example.com/\">Y again</A>\n<DD>second\n",
     {"http://y.example.com/|Y|New|first|http|0"}},
    {"DuplicateInOneFileAddedOnce",
     HtmlDocument,
     "<a href=\"http://dup.example.com/\">First</a>\n<a href=\"HTTP://DUP.example.com/\">Second</a>\n",
     {"http://dup.example.com/|First|New||http|0"}},
    {"KeywordsFromTheScheme",
     HtmlDocument,
     "<a href=\"mailto:me@example.com\">Mail</a>\n<a href=\"ftp://files.example.com/\">Files</a>\n"
     "<a href=\"news:comp.lang.c\">News</a>\n<a href=\"verylongscheme://x.example.com/\">Long</a>\n",
     {"mailto:me@example.com|Mail|New||mailto:|0", "ftp://files.example.com/|Files|New||ftp|0",
      "news:comp.lang.c|News|New||?|0", "verylongscheme://x.example.com/|Long|New||verylongsc|0"}},
    {"HashLinkEndsItsLine",
     HtmlDocument,
     "<a href=\"#a:b\">jump</a> <a href=\"http://after.example.com/\">After</a>\n",
     {}},
    {"CharacterReferencesInTheAddress",
     HtmlDocument,
     "<a href=\"https://q.example.com/?a=1&amp;b=2&#38;c=&quot;3&quot;\">Tom</a>\n",
     {"https://q.example.com/?a=1&b=2&c=\"3\"|Tom|New||https|0"}},
    // What the browser showed, except that "&lt;" and "&gt;" stay: no text turns into markup.
    {"TitlesAndNotesAreText",
     HtmlDocument,
     bookmarkHeader + "<DT><A HREF=\"http://m.example.com/\">Market &amp; Sell &#8211; you&#39;re &lt;b&gt;"
                      "&#60;i&#x3E;</A>\n<DD>Caf&eacute;&nbsp;&amp; more &amp;lt;&gt;<BR>\n"
                      "<a href=\"http://t.example.com/\"><b>Tom</b> &amp; Jerry</a> fish &amp; chips\n",
     {"http://m.example.com/|Market & Sell \u2013 you're &lt;b&gt;&#60;i&#x3E;|New|Caf\u00e9\u00a0& more "
      "&lt;&gt;|http|0",
      "http://t.example.com/|<b>Tom</b> & Jerry|New|fish & chips|http|0"}},
    {"NoLinksAtAll", HtmlDocument, "<html><body><p>nothing here</p></body></html>\n", {}},
    {"TabsAreWhiteSpace",
     HtmlDocument,
     "@import/netscape4-tabs.html",
     {"http://rail.example.com/|Rail & Sail|Travel|Timetables & fares|http|0",
      "http://maps.example.com/|Maps|Travel|Paper maps|http|0",
      "http://news.example.com/|News|Bookmarks for Jo||http|0"}},
    {"DeclaredCharsetOfAFileThatIsNotUtf8",
     HtmlDocument,
     "@import/mac-roman.html",
     {"http://cafe.example.com/|Caf\u00e9 cr\u00e8me \u201cbest\u201d|Caf\u00e9|Stra\u00dfe \u2022 "
      "Gr\u00fcn|http|0"}},
    {"ShiftJisAsBrowsersReadIt",
     HtmlDocument,
     bookmarkHeader + "<meta http-equiv=\"content-type\" content=\"text/html;charset=Shift_JIS\">\n"
                      "<DT><H3>\x93\xfa\x96\x7b</H3>\n<DL><p>\n"
                      "<DT><A HREF=\"http://sj.example.jp/~user/\">\x83\x65\x83\x58\x83\x67 \\ \x80</A>\n",
     {"http://sj.example.jp/~user/|\u30c6\u30b9\u30c8 \\ \ufffd|\u65e5\u672c||http|0"}},
    {"FolderWithoutAListIsEmpty",
     HtmlDocument,
     "@import/icab-empty-folder.html",
     {"http://air.example.com/|Airline|Travel||http|0", "http://top.example.com/|Top|Bookmarks||http|0"}},
    {"StartTagOverSeveralLines",
     HtmlDocument,
     "@import/multiline-start-tag.html",
     {"http://long.example.com/|Long tag|Reading|note for long|http|0",
      "http://next.example.com/|Next|Reading||http|0", "http://same.example.com/|Same line|Reading||http|0",
      "http://broken.example.com/||Reading||http|0", "http://after.example.com/|After|Reading||http|0",
      "http://end.example.com/||New||http|0"}},

    {"CommaDelimitedFiveFields",
     CommaDelimitedFile,
     "\"Reading\",\"http://r.example.com/\",\"Read it\",\"A site to read\",5\n",
     {"http://r.example.com/|Read it|Reading|A site to read|http|5"}},
    {"FolderNamesAreTextWithTheirReferencesResolved",
     HtmlDocument,
     bookmarkHeader +
         "<DL><p>\n<DT><H3>News &amp; Media</H3>\n<DL><p>\n"
         "<DT><A HREF=\"http://n.example.com/\">N &amp; M</A>\n</DL><p>\n"
         "<DT><H3>C++ &amp;amp; Rust &#8212; &quot;systems&quot; &#x263A;</H3>\n<DL><p>\n"
         "<DT><A HREF=\"http://r.example.com/\">R</A>\n</DL><p>\n"
         // decoded before the guess is cut to 30 characters
         "<DT><H3>&lt;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;"
         "&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&gt;&gt;</H3>\n<DL><p>\n"
         "<DT><A HREF=\"http://x.example.com/\">X</A>\n</DL><p>\n",
     {"http://n.example.com/|N & M|News & Media||http|0",
      "http://r.example.com/|R|C++ &amp; Rust \u2014 \"systems\" \u263a||http|0",
      "http://x.example.com/|X|<" + std::string(29, '&') + "||http|0"}},
    {"CommaDelimitedWithoutSiteInfoOrRating",
     CommaDelimitedFile,
     "\"Reading\",\"http://r1.example.com/\",\"Rated\",7\n\"Reading\",\"http://r2.example.com/\",\"Plain\"\n",
     {"http://r1.example.com/|Rated|Reading||http|7", "http://r2.example.com/|Plain|Reading||http|0"}},
    {"CommaDelimitedMissingSeparators",
     CommaDelimitedFile,
     "\"Reading\" http://skip1.example.com/ x y 1\n"
     "\"Reading\",\"http://skip2.example.com/\n"
     "\"Reading\",\"\",\"empty location\",\"\",2\n"
     "no quotes at all\n",
     {}},
    {"CommaDelimitedRatingBeyondTwoDigits",
     CommaDelimitedFile,
     "\"A\",\"http://hi.example.com/\",\"High\",\"\",150\n\"A\",\"http://lo.example.com/"
     "\",\"Low\",\"\",-400\n",
     {"http://hi.example.com/|High|A||http|99", "http://lo.example.com/|Low|A||http|-99"}},

    {"TextAddressesEndAtBlanksCommasAndMarkup",
     AnyAsciiTextFile,
     "see http://a.example.com/x?y=1, then https://b.example.org/p. <b>ftp://c.example.net/f</b>\n",
     {"http://a.example.com/x?y=1|then https://b.example.org/p. <b>ftp://c.example.net/f</b>|New|"
      "then https://b.example.org/p. <b>ftp://c.example.net/f</b>|http|0",
      "https://b.example.org/p.|<b>ftp://c.example.net/f</b>|New|<b>ftp://c.example.net/f</b>|https|0",
      "ftp://c.example.net/f|/b>|New|/b>|ftp|0"}},
    {"TextAnchorTakesTheQuotedValue",
     AnyAsciiTextFile,
     "<a href=\"http://quoted.example.com/a b\">Q</a> and <a href=\"rel.htm\">R</a>\n",
     {"http://quoted.example.com/a b|>Q</a> and <a href=\"rel.htm\">R</a>|New|>Q</a> and <a "
      "href=\"rel.htm\">R</a>|http|0"}},
    {"TextIgnoresOtherSchemesAndCase",
     AnyAsciiTextFile,
     "mailto:x@example.com HTTP://UPPER.example.com/\n",
     {}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReaderCase. Without it a failure would print the raw bytes of the struct instead of the case's
// name.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture brings the store and the import helpers; the second base only adds GetParam().
class ReaderCases : public ImportFixture, public ::testing::WithParamInterface<ReaderCase> {};

// The same checks serve all kinds of input, so whatever is special about a case has to be
// expressed in its table entry.
TEST_P(ReaderCases, StoresTheExpectedLocations) {
    const auto& c = GetParam();
    const auto outcome = importText(contentOf(c), c.kind);
    // For a case that stores nothing this loop has no turns, and the checks below it carry the
    // whole test.
    for (const auto& record : stored()) {
        // The name is the same for comma and text input, so its ending says nothing about the
        // reader used; the kind passed above does.
        EXPECT_EQ(record.OriginalFilename.str(), "input.htm");
        // Importing a location must not mark it as validated.
        EXPECT_EQ(record.Validated, 0);
    }
    // Compares order as well as content: two anchors on one line must be stored from left to
    // right, and a link after a nested folder must come after that folder's links, under the outer
    // name.
    EXPECT_EQ(rows(), c.expected);
    // Counts what was stored, not what was found: two anchors whose addresses differ only in the
    // case of scheme and host give 1. The cast avoids comparing signed with unsigned.
    EXPECT_EQ(outcome.added, static_cast<long>(c.expected.size()));
    // An input without any usable link still finishes normally; finding nothing is no error.
    EXPECT_EQ(outcome.status, ImportOutcome::Status::Finished);
}

INSTANTIATE_TEST_SUITE_P(Import, ReaderCases, ::testing::ValuesIn(readerCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::import
