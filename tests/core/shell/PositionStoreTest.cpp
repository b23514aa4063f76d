/*
 * Checks the store that remembers window positions in POSITION.INI and the conversion between
 * pixels and dialog units. Saving writes one section per window, and restoring returns optional
 * numbers, so a missing value can be told from zero. Apart from the windows, the store holds a
 * bookkeeping entry that it reads at the start and writes when it is released or destroyed.
 */
#include "shell/PositionStore.h"
#include "shell/DialogUnits.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

// Reads the raw file, so order and spelling of the entries are compared too.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(PositionStore, WritesItsBookkeepingEntryOnEveryRun) {
    test::TestDirectory directory;
    {
        PositionStore store;
        EXPECT_EQ(store.sectors(), "1");
        // Creating the store reads but does not write; the file appears when the block ends and
        // the store is destroyed.
        EXPECT_FALSE(fs::exists("POSITION.INI"));
    }
    EXPECT_EQ(contents("POSITION.INI"), "[__Dont_Touch_Me__]\nSectors=1\n");

    std::ofstream("POSITION.INI") << "[Main]\nXPos=3\n[__Dont_Touch_Me__]\nSectors=17\n";
    PositionStore store;
    EXPECT_EQ(store.sectors(), "17");
    // With the file gone, the 17 that release writes can come just from what the store read at its
    // start.
    fs::remove("POSITION.INI");
    EXPECT_FALSE(store.release());
    // A second release is harmless and reports no error.
    EXPECT_FALSE(store.release());
    EXPECT_EQ(contents(directory.path() / "POSITION.INI"), "[__Dont_Touch_Me__]\nSectors=17\n");
}

TEST(PositionStore, SavesOnlyANormalWindow) {
    test::TestDirectory directory;
    PositionStore store;
    EXPECT_FALSE(store.restore("BrowseQUORVA"));

    ASSERT_FALSE(
        store.save("BrowseQUORVA", {.x = 10, .y = -20, .width = 400, .height = 300, .resizable = true}));
    // A window that cannot be resized has its place stored but not its size, so the 99s must not
    // turn up.
    ASSERT_FALSE(store.save("GetPassword", {.x = 5, .y = 6, .width = 99, .height = 99, .resizable = false}));
    // Maximized, minimized and hidden windows are saved over a good position. The save succeeds,
    // but x = 999 must not replace the stored 10.
    for (const auto& state : {WindowGeometry{.maximized = true}, WindowGeometry{.minimized = true},
                              WindowGeometry{.hidden = true}}) {
        auto geometry = state;
        geometry.x = 999;
        geometry.resizable = true;
        ASSERT_FALSE(store.save("BrowseQUORVA", geometry));
    }
    EXPECT_EQ(store.restore("browsequorva"), (StoredPosition{false, 10, -20, 400, 300}));
    EXPECT_EQ(store.restore("GetPassword"), (StoredPosition{false, 5, 6, std::nullopt, std::nullopt}));
    // The store is still alive here, so its bookkeeping section is not in the file yet.
    EXPECT_EQ(contents("POSITION.INI"),
              "[BrowseQUORVA]\nMaximize=No\nXPos=10\nYPos=-20\nHeight=300\nWidth=400\n"
              "[GetPassword]\nMaximize=No\nXPos=5\nYPos=6\n");
}

TEST(PositionStore, RestoresMaximizedAndIgnoresBrokenNumbers) {
    test::TestDirectory directory;
    std::ofstream("POSITION.INI") << "[Main]\nMaximize=yes\nXPos=12\nYPos=abc\nWidth=\n[Splash]\nYPos=7\n";
    PositionStore store;
    // "abc" and a blank width restore as no value. Reading them as 0 would move or shrink the
    // window.
    EXPECT_EQ(store.restore("Main"), (StoredPosition{true, 12, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(store.restore("Splash"), (StoredPosition{false, std::nullopt, 7, std::nullopt, std::nullopt}));
}

TEST(PositionStore, KeepsFreeFormEntriesOfASection) {
    test::TestDirectory directory;
    PositionStore store;
    const std::string layout = "10R(1)|MI@p pb@107L|M~Description~@S100@";
    ASSERT_FALSE(store.writeEntry("BrowseQUORVA", "SRCFOriginal?Browse:1", layout));
    // Saving a position rewrites entries of the same section, and the layout stored beside them
    // has to survive.
    ASSERT_FALSE(store.save("BrowseQUORVA", {.x = 1, .y = 2}));
    EXPECT_EQ(store.readEntry("BrowseQUORVA", "srcforiginal?browse:1"), layout);
    EXPECT_EQ(store.readEntry("BrowseQUORVA", "SRCF?Browse:1", "none"), "none");
}

TEST(DialogUnits, ConvertWithTheFontsMetrics) {
    const FontMetrics font{7, 16}; // a horizontal unit is 1.75 pixels, a vertical one 2
    // A horizontal unit is a quarter of the font width and a vertical one an eighth of its height:
    // 700 * 4 / 7 = 400 and 600 * 8 / 16 = 300.
    EXPECT_EQ(pixelsToDialogX(700, font), 400);
    EXPECT_EQ(dialogToPixelsX(400, font), 700);
    EXPECT_EQ(pixelsToDialogY(600, font), 300);
    EXPECT_EQ(dialogToPixelsY(300, font), 600);
    EXPECT_EQ(pixelsToDialogX(-7, font), -4);
    // 1 * 7 / 4 is 1.75 and is rounded to 2; cutting it off would give 1.
    EXPECT_EQ(dialogToPixelsX(1, font), 2);
    EXPECT_EQ(pixelsToDialogX(100, FontMetrics{}), 100) << "no metrics: no division by zero";
}

} // namespace
} // namespace qv::shell
