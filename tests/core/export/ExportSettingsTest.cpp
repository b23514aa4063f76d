/*
 * Checks how export settings travel to and from the INI file, and how a type text and a body
 * number are interpreted. The first test goes from an absent section to a written one and then to
 * a blank entry, reusing one file, so its steps depend on their order.
 */
#include "export/ExportSettings.h"
#include "shell/ConfigPaths.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

namespace qv::exporting {
namespace {

TEST(ExportSettings, SevenEntriesOfSectionExport) {
    test::TestDirectory directory;
    const shell::IniFile ini(shell::quorvaIniPath());
    ExportSettings inMemory;
    inMemory.fileName = "previous.htm";
    inMemory.type = HtmlSimple;
    inMemory.body = false;

    // Missing entries take the values in memory.
    auto read = ExportSettings::read(ini, inMemory);
    EXPECT_EQ(read.fileName, "previous.htm");
    EXPECT_EQ(read.type, HtmlSimple);
    // The order was never set in inMemory, so this is the default passing through.
    EXPECT_EQ(read.order, LocationOrder);
    EXPECT_FALSE(read.body);

    ExportSettings chosen;
    chosen.fileName = "/srv/web/sites.htm";
    chosen.type = HtmlFrame;
    chosen.categories = SelectedCategory;
    chosen.category = "News";
    chosen.siteInfo = true;
    chosen.rating = false;
    chosen.order = DescriptionOrder;
    ASSERT_FALSE(chosen.write(ini));
    // Comparing whole vectors also fixes the sequence of the entries and rules out an eighth one,
    // such as the body flag.
    EXPECT_EQ(ini.entries("Export"), (std::vector<std::string>{"Name", "Type", "Categories", "Category",
                                                               "SiteInfo", "Ratings", "Order"}));
    EXPECT_EQ(ini.read("Export", "SiteInfo"), "1");
    EXPECT_EQ(ini.read("Export", "Ratings"), "0");

    // Reading over default settings shows that the values come from the file and not from chosen.
    read = ExportSettings::read(ini, {});
    EXPECT_EQ(read.fileName, chosen.fileName);
    EXPECT_EQ(read.type, chosen.type);
    EXPECT_EQ(read.categories, chosen.categories);
    EXPECT_EQ(read.category, chosen.category);
    EXPECT_TRUE(read.siteInfo);
    EXPECT_FALSE(read.rating);
    EXPECT_TRUE(read.descriptionOrder());
    EXPECT_TRUE(read.selectedOnly());

    // A blank order is the location order.
    ASSERT_FALSE(ini.write("Export", "Order", ""));
    // The settings passed in say DescriptionOrder, so a blank entry does not fall back to memory
    // as a missing one does.
    EXPECT_EQ(ExportSettings::read(ini, chosen).order, LocationOrder);
}

TEST(ExportSettings, FormsAndBodyFlag) {
    EXPECT_EQ(exportFormOf("HTML - Table"), ExportForm::HtmlTable);
    // Blanks at the end are ignored, but letter case counts, as the next line shows.
    EXPECT_EQ(exportFormOf("Comma-Delimited   "), ExportForm::CommaDelimited);
    EXPECT_EQ(exportFormOf("html - table"), ExportForm::None);
    EXPECT_EQ(exportFormOf(""), ExportForm::None);
    EXPECT_TRUE(ExportSettings::bodyFlag(0));
    EXPECT_TRUE(ExportSettings::bodyFlag(2));
    EXPECT_FALSE(ExportSettings::bodyFlag(1));
}

} // namespace
} // namespace qv::exporting
