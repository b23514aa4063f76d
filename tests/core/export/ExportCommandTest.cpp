/*
 * Tests the export command inside the test process, without starting qv. runQvExport builds the
 * words of a command line, parses them and calls runExport with two string streams, so a test sees
 * the status and both outputs. Each test first creates a test directory and then calls addSample,
 * which stores one location in each of two categories. Status, messages and written files are then
 * checked, both for exports that work and for choices that do not go together.
 */
#include "cli/Export.h"
#include "cli/Subcommands.h"
#include "shell/ConfigPaths.h"
#include "shell/IniFile.h"
#include "store/Table.h"
#include "support/TestDirectory.h"

#include "ExportFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qv::cli {
namespace {

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

// Takes the words that follow "qv export" on the command line.
CommandResult runQvExport(std::vector<std::string> words) {
    words.insert(words.begin(), {"qv", "export"});
    // The pointers lead into the strings of words, so words must not change any more from here on.
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    Arguments arguments;
    std::string error;
    // Parsing starts at index 2, behind "qv" and "export". The two named options take no value, so
    // in "--rating --category news" the word after --rating is read as an option of its own.
    EXPECT_TRUE(
        arguments.parse(static_cast<int>(argv.size()), argv.data(), 2, {"site-info", "rating"}, error));
    std::ostringstream out;
    std::ostringstream err;
    CliContext context(out, err);
    const int status = runExport(context, arguments);
    return {status, out.str(), err.str()};
}

// Uses a context of its own that is gone when the function returns; the export later opens the
// tables through another one in the same folder. The test directory must therefore exist before
// the call.
void addSample() {
    std::ostringstream ignored;
    CliContext context(ignored, ignored);
    auto& categories = context.session.categories();
    auto& locations = context.session.locations();
    store::TableUse useCategories(categories);
    store::TableUse useLocations(locations);
    for (const auto* name : {"News", "Books"}) {
        store::CategoriesRecord category;
        category.Category = name;
        ASSERT_EQ(categories.insert(category), store::StoreResult::Ok);
        store::LocationsRecord location;
        location.Category = name;
        location.Location = std::string("http://") + name + ".example/";
        location.Description = name;
        location.Rating = 4;
        ASSERT_EQ(locations.insert(location), store::StoreResult::Ok);
    }
}

TEST(QvExport, WritesTheChosenFormAndPrintsTheFiles) {
    test::TestDirectory directory;
    addSample();
    // The category is found as news, but the file has the stored spelling News. Naming a category
    // is enough to leave out Books.
    auto result = runQvExport({"list.txt", "--type", "comma-delimited", "--rating", "--category", "news"});
    EXPECT_EQ(result.status, ExitSuccess);
    EXPECT_EQ(result.out, "list.txt\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(exporting::readFile("list.txt"), "\"News\",\"http://News.example/\",\"News\",4\n");

    // BodyInFrame=1 in QUORVA.INI takes "<body>" off the category pages.
    ASSERT_FALSE(shell::IniFile(shell::quorvaIniPath()).write("Settings", "BodyInFrame", "1"));
    result = runQvExport({"sites.htm", "--type", "HTML - Frame", "--order", "location", "--site-info"});
    EXPECT_EQ(result.status, ExitSuccess);
    EXPECT_EQ(result.out, "sites.htm\nsites_m.htm\nsites_1.htm\nsites_c.htm\nsites_b.htm\n");
    // The whole first line is compared, so a "<body>" left at its end would fail the test.
    EXPECT_EQ(exporting::linesOf(exporting::readFile("sites_1.htm")).front(),
              "<html><head><title>News</title></head>");

    result = runQvExport({"bookmarks.html", "--type", "bookmark file", "--category", "Books"});
    EXPECT_EQ(result.status, ExitSuccess);
    EXPECT_EQ(result.out, "bookmarks.html\n");
    const auto bookmarks = exporting::readFile("bookmarks.html");
    EXPECT_TRUE(bookmarks.starts_with("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n")) << bookmarks;
    EXPECT_NE(bookmarks.find("<DT><H3>Books</H3>"), std::string::npos);
    EXPECT_EQ(bookmarks.find("News"), std::string::npos);
}

// ExitUsage is for a command line that makes no sense by itself, ExitFailure for one that fails
// against the data or the file system.
TEST(QvExport, RefusesWhatDoesNotFitTogether) {
    test::TestDirectory directory;
    addSample();
    EXPECT_EQ(runQvExport({"sites.htm"}).status, ExitUsage);
    EXPECT_EQ(runQvExport({"sites.htm", "--type", "PDF"}).status, ExitUsage);
    // "selected" asks for one category, but none is named.
    EXPECT_EQ(runQvExport({"sites.htm", "--type", "ASCII", "--categories", "selected"}).status, ExitUsage);
    EXPECT_EQ(runQvExport({"sites.htm", "--type", "ASCII", "--order", "rating"}).status, ExitUsage);
    EXPECT_EQ(runQvExport({"a.htm", "b.htm", "--type", "ASCII"}).status, ExitUsage);
    // The bookmark file has its own order and always the site information.
    for (const auto* choice : {"--order", "--site-info", "--rating"}) {
        std::vector<std::string> words = {"b.html", "--type", "Bookmark File", choice};
        // --order needs a value to be parsed at all, whereas the other two stand alone. Without it
        // the refusal would not be about the bookmark file.
        if (std::string(choice) == "--order") {
            words.push_back("location");
        }
        EXPECT_EQ(runQvExport(words).status, ExitUsage) << choice;
    }

    const auto missing = runQvExport({"sites.htm", "--type", "ASCII", "--category", "Sports"});
    EXPECT_EQ(missing.status, ExitFailure);
    EXPECT_EQ(missing.err, "qv export: no category named \"Sports\"\n");

    const auto unwritable = runQvExport({"no-folder/sites.htm", "--type", "HTML - Table"});
    EXPECT_EQ(unwritable.status, ExitFailure);
    // The names of the files are printed only for what was written, so standard output stays
    // empty.
    EXPECT_EQ(unwritable.out, "");
    EXPECT_EQ(unwritable.err,
              "Export Error: Error opening no-folder/sites.htm: No such file or directory (2)\n");
}

} // namespace
} // namespace qv::cli
