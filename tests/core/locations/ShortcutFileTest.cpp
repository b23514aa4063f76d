/*
 * Covers the rules for filing Internet shortcut files: which names count as shortcuts, which
 * category and description a dropped file gets from its folder, and how its address is read. The
 * check for special category names stands beside them. Apart from the last test, these rules are
 * tried on plain text without touching a file.
 */
#include "locations/ShortcutFile.h"
#include "locations/CategoryChoices.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>

using namespace qv::locations;

// Letter case and blanks at the end are ignored, but the leading underscore is required and the
// whole name has to match, not just its beginning.
TEST(CategoryChoices, SpecialCategoriesInAnyLetterCase) {
    EXPECT_TRUE(isSpecialCategory("_Before All"));
    EXPECT_TRUE(isSpecialCategory("_BEFORE ALL"));
    EXPECT_TRUE(isSpecialCategory("_after all   "));
    EXPECT_FALSE(isSpecialCategory("Before All"));
    EXPECT_FALSE(isSpecialCategory("_Before All of it"));
    EXPECT_FALSE(isSpecialCategory(""));
}

// ".url" may stand anywhere in the name, so "a.Url.bak" passes, while "url" without the dot does
// not.
TEST(ShortcutFile, NameRuleIgnoresLetterCase) {
    EXPECT_TRUE(isShortcutFileName("/home/me/Favorites/Site.url"));
    EXPECT_TRUE(isShortcutFileName("SITE.URL"));
    EXPECT_TRUE(isShortcutFileName("a.Url.bak"));
    EXPECT_FALSE(isShortcutFileName("site.htm"));
    EXPECT_FALSE(isShortcutFileName("url"));
}

// The file and the favorites folder go in; the category and the description are what should come
// out.
struct PlacementCase {
    const char* name;
    const char* file;
    const char* favorites;
    const char* category;
    const char* description;
};

// The case's name, not its bytes, in the test's listing (its addresses change with every build).
void PrintTo(const PlacementCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class DroppedShortcut : public testing::TestWithParam<PlacementCase> {};

TEST_P(DroppedShortcut, IsFiledByItsFolder) {
    const auto& row = GetParam();
    // Below the favorites the first folder becomes the category and the rest the description:
    // Tools/Hand/Saw.url gives "Tools" and "Hand/Saw.url". A file directly in the favorites gets
    // "Internet Explorer". Elsewhere the path is split in the same way from its root, and a
    // favorites folder in other letter case counts as elsewhere.
    const auto placement = placeDroppedShortcut(row.file, row.favorites);
    EXPECT_EQ(placement.category, row.category);
    EXPECT_EQ(placement.description, row.description);
}

// The last argument builds the test names from the rows. gtest accepts letters, digits and
// underscores there and wants them unique, so row names have no blanks.
INSTANTIATE_TEST_SUITE_P(
    Rows, DroppedShortcut,
    testing::Values(PlacementCase{"SubfolderGivesTheCategory", "/home/me/Favorites/Tools/Hammer.url",
                                  "/home/me/Favorites", "Tools", "Hammer.url"},
                    PlacementCase{"DeeperFoldersStayInTheDescription",
                                  "/home/me/Favorites/Tools/Hand/Saw.url", "/home/me/Favorites", "Tools",
                                  "Hand/Saw.url"},
                    PlacementCase{"DirectlyInTheFavorites", "/home/me/Favorites/Plain.url",
                                  "/home/me/Favorites", "Internet Explorer", "Plain.url"},
                    PlacementCase{"ElsewhereSplitsAtTheFirstFolder", "/tmp/drop/Site.url",
                                  "/home/me/Favorites", "tmp", "drop/Site.url"},
                    PlacementCase{"FolderComparedWithLetterCase", "/home/me/favorites/Tools/A.url",
                                  "/home/me/Favorites", "home", "me/favorites/Tools/A.url"}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(ShortcutFile, ReadsTheAddressOfAnyLineEnding) {
    // Comes first because it becomes the current directory, where the files with bare names below
    // are written and read.
    qv::test::TestDirectory directory;
    // "BASEURL=x" contains "URL=x" but must not be taken for the address, and the carriage return
    // at the end of the line must not become part of it.
    std::ofstream("crlf.url") << "[DEFAULT]\r\nBASEURL=x\r\n[InternetShortcut]\r\nURL=https://a.example/\r\n";
    std::ofstream("none.url") << "[InternetShortcut]\nIconIndex=0\n";
    EXPECT_EQ(readShortcutAddress("crlf.url"), "https://a.example/");
    EXPECT_EQ(readShortcutAddress("none.url"), "");
    // A missing file and a file without an address give the same empty text.
    EXPECT_EQ(readShortcutAddress("missing.url"), "");
}
