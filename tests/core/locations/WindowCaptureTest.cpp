/*
 * Checks how open windows are turned into a list of addresses to choose from. A fake source
 * supplies window ids, titles and the texts inside; captureCandidates searches them and returns
 * rows with the text, the address cut out of it and the window's title. The tests cover which
 * windows are searched, what counts as an address, how duplicates and order are settled, and how
 * long or badly encoded texts come out. descriptionFromTitle is a separate step that shortens a
 * title.
 */
#include "locations/WindowCapture.h"
#include "shell/Text.h"
#include "support/FakeWindowSource.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace qv::locations;
using qv::test::FakeWindowSource;

namespace {

// Reduces the rows to their texts, in order, so that one comparison covers content and sorting.
std::vector<std::string> texts(const std::vector<CaptureCandidate>& candidates) {
    std::vector<std::string> result;
    for (const auto& candidate : candidates) {
        result.push_back(candidate.text);
    }
    return result;
}

} // namespace

TEST(WindowCapture, OneBrowserWindowGivesItsAddressAndTitle) {
    FakeWindowSource source;
    // The label of the address bar has no address in it and gives no row; the second text does.
    source.add(1, "Example Domain - Chromium", {"Address and search bar", "https://example.com/"});
    const auto candidates = captureCandidates(source);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].text, "https://example.com/");
    EXPECT_EQ(candidates[0].title, "Example Domain - Chromium");
    EXPECT_EQ(candidates[0].location, "https://example.com/");
}

TEST(WindowCapture, OneRowPerAddressInAddressOrder) {
    FakeWindowSource source;
    source.add(1, "Zeta", {"https://zeta.example/"});
    // The second window repeats the address of the first, so three windows with four texts end in
    // three rows. They are sorted by address, which puts "ftp" ahead of "https".
    source.add(2, "Alpha", {"https://alpha.example/", "https://zeta.example/"});
    source.add(3, "Mid", {"ftp://mid.example/"});
    const auto candidates = captureCandidates(source);
    EXPECT_EQ(texts(candidates), (std::vector<std::string>{"ftp://mid.example/", "https://alpha.example/",
                                                           "https://zeta.example/"}));
    // The window seen first names a duplicate address.
    EXPECT_EQ(candidates[2].title, "Zeta");
}

TEST(WindowCapture, ADuplicateReplacesATitleThatWasTheAddressItself) {
    FakeWindowSource source;
    source.add(1, "https://a.example/", {"https://a.example/"});
    source.add(2, "Page A", {"https://a.example/"});
    source.add(3, "Page A again", {"https://a.example/"});
    const auto candidates = captureCandidates(source);
    ASSERT_EQ(candidates.size(), 1u);
    // The first title says no more than the address, so "Page A" takes its place. After that the
    // title is a real one, and "Page A again" no longer replaces it.
    EXPECT_EQ(candidates[0].title, "Page A");
}

TEST(WindowCapture, TheProgramsOwnWindowsAndUntitledWindowsAreNotSearched) {
    FakeWindowSource source;
    source.add(1, "Quorvane Pro", {"https://frame.example/"});
    source.add(2, "New Location", {"https://wizard.example/"});
    source.add(3, "", {"https://untitled.example/"});
    source.add(4, "Quorvane Pro - other", {"https://other.example/"});
    // Window 2 is left out by its id, window 1 by its title and window 3 for having none. Window 4
    // merely begins with the program's name and is searched.
    const std::uint64_t own[] = {2};
    EXPECT_EQ(texts(captureCandidates(source, own)), (std::vector<std::string>{"https://other.example/"}));
    // The windows left out were not even read, which the list of candidates alone would not show.
    EXPECT_EQ(source.searched, (std::vector<std::uint64_t>{4}));
}

struct MarkCase {
    const char* name;
    const char* text;
    // When false, no row is expected and the location below is not compared.
    bool candidate;
    const char* location;
};

// The case's name, not its bytes, in the test's listing (its addresses change with every build).
void PrintTo(const MarkCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class AddressMarks : public testing::TestWithParam<MarkCase> {};

TEST_P(AddressMarks, DecideWhatIsOffered) {
    const auto& row = GetParam();
    FakeWindowSource source;
    source.add(1, "Browser", {row.text});
    const auto candidates = captureCandidates(source);
    // Has to stop the test on a mismatch, since the lines below index the first row.
    ASSERT_EQ(candidates.size(), row.candidate ? 1u : 0u);
    if (row.candidate) {
        EXPECT_EQ(candidates[0].text, row.text);
        EXPECT_EQ(candidates[0].location, row.location);
    }
}

// The mark that stands first in the text wins, whatever its kind, so "ftp." comes before the later
// "http". A mark is also found inside a word, where "xhttpy" gives "httpy", but not in capitals.
INSTANTIATE_TEST_SUITE_P(
    WindowCapture, AddressMarks,
    testing::Values(MarkCase{"http", "http://a.example/x", true, "http://a.example/x"},
                    MarkCase{"ftp", "ftp://files.example/", true, "ftp://files.example/"},
                    MarkCase{"bareHost", "www.example.com", true, "www.example.com"},
                    MarkCase{"statusLine", "Waiting for www.example.com/page...\tdone", true,
                             "www.example.com/page..."},
                    MarkCase{"earliestMarkWins", "see ftp.example.org or http://x", true, "ftp.example.org"},
                    MarkCase{"insideAWord", "xhttpy", true, "httpy"},
                    MarkCase{"capitalsOnly", "HTTP://A.EXAMPLE/", false, ""},
                    MarkCase{"noMark", "Address and search bar", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A browser's title names the page and then the browser: the description keeps the page's part.
TEST(WindowCapture, DescriptionLeavesTheBrowsersNameOut) {
    // A part is cut off when it is a browser's name behind a separator, either a hyphen or a long
    // dash. Just the last part goes, so "A - B - Chromium" keeps "A - B". Another program's name
    // stays, and so does a title that is nothing but the browser's name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Example Domain - Chromium", "Example Domain"},
        {"Fox Page \u2014 Mozilla Firefox", "Fox Page"},
        {"News \u2014 Mozilla Firefox Private Browsing", "News"},
        {"Mail - Google Chrome", "Mail"},
        {"A - B - Chromium", "A - B"},
        {"Mozilla Firefox", "Mozilla Firefox"},
        {"Notes - Text Editor", "Notes - Text Editor"},
        {"Chromium", "Chromium"},
        {"https://plain.example/", "https://plain.example/"},
    };
    for (const auto& [title, description] : cases) {
        EXPECT_EQ(descriptionFromTitle(title), description) << title;
    }
}

TEST(WindowCapture, TextsAreMendedAndCutWithoutSplittingACharacter) {
    // 300 characters of two bytes each, so a cut counted in bytes could fall in the middle of one.
    std::string longTitle;
    for (int i = 0; i < 300; ++i) {
        longTitle += "\xc3\xa9"; // é
    }
    // 21 characters and 400 more, well beyond the 255 that a row's text may have.
    const std::string longAddress = "https://long.example/" + std::string(400, 'a');
    FakeWindowSource source;
    source.add(1, longTitle, {longAddress, longAddress + "b"});
    // Single bytes that are not valid UTF-8. They are expected back as the characters they have in
    // Windows-1252, e9 as é and 80 as the euro sign.
    source.add(2, "caf\xe9 \x80", {"http://latin.example/ caf\xe9"});
    const auto candidates = captureCandidates(source);
    ASSERT_EQ(candidates.size(), 3u);
    // "http:" sorts before "https".
    EXPECT_EQ(candidates[0].title, "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(candidates[0].text, "http://latin.example/ caf\xc3\xa9");
    EXPECT_EQ(candidates[0].location, "http://latin.example/");
    // Counted in characters: the title would be 508 bytes long here.
    EXPECT_EQ(qv::shell::characterCount(candidates[1].title), 254u);
    EXPECT_TRUE(qv::shell::isValidUtf8(candidates[1].title));
    // Two addresses alike in their first 255 characters are two rows, each with its whole address.
    EXPECT_EQ(candidates[1].text.size(), 255u);
    // The two addresses differ in their very last character, far behind the cut, so their rows
    // show the same text and the location has to tell them apart.
    EXPECT_EQ(candidates[1].location, longAddress);
    EXPECT_EQ(candidates[2].location, longAddress + "b");
}
