/*
 * Runs the import-favorites subcommand against a prepared home with a favorites folder and one
 * Chromium profile, and checks status, output and messages. The fixture lays out the files before
 * each test, and the command finds them without being told where they are. Runs within one test
 * share the store, so importing a source a second time counts 0. Problems in a source lead to
 * status 1 even if bookmarks were added, and contradictory options lead to 2.
 */
#include "cli/Subcommands.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::cli {
namespace {

namespace fs = std::filesystem;

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

// The words are completed before pointers into them are collected, because an insertion could move
// the strings.
CommandResult runQv(std::vector<std::string> words) {
    words.insert(words.begin(), {"qv", "import-favorites"});
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    Arguments arguments;
    std::string error;
    // "list-sources" is named here as an option without a value, so that it does not take the word
    // after it as one.
    EXPECT_TRUE(arguments.parse(static_cast<int>(argv.size()), argv.data(), 2, {"list-sources"}, error));
    std::ostringstream out;
    std::ostringstream err;
    CliContext context(out, err);
    const int status = runImportFavorites(context, arguments);
    return {status, out.str(), err.str()};
}

class QvImportFavorites : public ::testing::Test {
protected:
    void SetUp() override {
        const auto profile = directory.path() / "config" / "chromium" / "Default";
        fs::create_directories(profile);
        fs::copy_file(test::testDataDir() / "import/chromium/Bookmarks", profile / "Bookmarks");
        // Gives the Default profile the name "Work", which is what the tests pass to --chromium.
        std::ofstream(directory.path() / "config" / "chromium" / "Local State")
            << R"({"profile": {"info_cache": {"Default": {"name": "Work"}}}})";
        // The recursive copy creates the Favorites folder but not its parent, so the home folder
        // has to exist already.
        fs::copy(test::testDataDir() / "import/favorites", directory.path() / "home" / "Favorites",
                 fs::copy_options::recursive);
    }

    // Constructed before SetUp() runs and destroyed after the test, so it covers every command run
    // in between.
    test::TestDirectory directory;
};

TEST_F(QvImportFavorites, ImportsTheFavoritesFolderOrAProfileAndCountsWhatWasAdded) {
    // No words at all means the favorites folder in the home. Its 7 files hold 5 addresses.
    auto result = runQv({});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "5 bookmark(s) imported.\n");
    EXPECT_EQ(result.err, "");
    // Naming the same folder by its path reaches the same addresses, which are all stored by now.
    EXPECT_EQ(runQv({(directory.path() / "home" / "Favorites").string()}).out, "0 bookmark(s) imported.\n");

    // A profile can be given by its display name or by its folder. Both lead to the same bookmarks
    // here, so the second run adds none.
    result = runQv({"--chromium", "Work"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "5 bookmark(s) imported.\n");
    EXPECT_EQ(runQv({"--chromium", (directory.path() / "config" / "chromium" / "Default").string()}).out,
              "0 bookmark(s) imported.\n");

    // Each source takes one line with its name and path separated by a tab, which lets a script
    // split them even though names contain spaces.
    result = runQv({"--list-sources"});
    EXPECT_EQ(result.out, "Favorites folder\t" + (directory.path() / "home" / "Favorites").string() +
                              "\nChromium: Work\t" +
                              (directory.path() / "config" / "chromium" / "Default").string() + "\n");
}

TEST_F(QvImportFavorites, ReportsWhatItCannotReadAndImportsTheRest) {
    // The extra brace follows a complete document, so all 5 bookmarks are read before the error.
    // They are imported, yet the status is 1.
    std::ofstream(directory.path() / "config" / "chromium" / "Default" / "Bookmarks", std::ios::app) << "}";
    auto result = runQv({"--chromium", "Work"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "5 bookmark(s) imported.\n");
    EXPECT_TRUE(result.err.starts_with(
        "qv import-favorites: " + (directory.path() / "config/chromium/Default/Bookmarks").string() +
        ": cannot be read to its end ("))
        << result.err;

    // The message points to --list-sources, where the valid names can be seen.
    result = runQv({"--firefox", "default"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "qv import-favorites: no firefox profile \"default\" (qv import-favorites "
                          "--list-sources shows them)\n");
    result = runQv({"Nowhere"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "qv import-favorites: no folder \"Nowhere\"\n");
    // A folder and a profile exclude each other, and listing the sources cannot be combined with
    // choosing one.
    EXPECT_EQ(runQv({"Favorites", "--firefox", "x"}).status, 2);
    EXPECT_EQ(runQv({"--list-sources", "--chromium", "Work"}).status, 2);
}

} // namespace
} // namespace qv::cli
