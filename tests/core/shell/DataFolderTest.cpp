/*
 * Checks how the data folder is chosen from command-line options, the QUORVANE_DATA variable and
 * the XDG base directories, and how it is then prepared. An option wins over the variable, and the
 * variable over the current directory. Reading the arguments yields a folder, a count of words and
 * an error text; prepareDataFolder then checks the folder and makes a missing one only if it is
 * the data home.
 */
#include "shell/DataFolder.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    std::vector<std::string> words;
    const char* environment; // QUORVANE_DATA, nullptr: unset
    const char* folder;      // below the test directory; nullptr: the current directory
    bool dataHome;
    // Count of leading words the options took, which is also where the command begins.
    std::size_t consumed;
};

TEST(DataFolder, CommandLineEnvironmentAndCurrentDirectory) {
    // A relative path from the variable is resolved against the test directory and normalized, so
    // "shared/.." vanishes; an empty value counts as unset. The last case expects the current
    // directory right after one that set the variable, so a value must not outlive its case.
    const std::vector<Case> cases = {
        {"nothing given", {}, nullptr, nullptr, false, 0},
        {"environment", {"list"}, "shared/../kept", "kept", false, 0},
        {"empty environment", {}, "", nullptr, false, 0},
        {"option before the command", {"--data", "mine", "list"}, "kept", "mine", false, 2},
        {"option with equals sign", {"--data=mine", "add", "x"}, nullptr, "mine", false, 1},
        {"data home", {"--data-home"}, "kept", "xdg-data/quorvane", true, 1},
        {"options after the command are the command's", {"list", "--data", "x"}, nullptr, nullptr, false, 0},
    };
    for (const auto& c : cases) {
        test::TestDirectory directory;
        if (c.environment != nullptr) {
            setenv("QUORVANE_DATA", c.environment, 1);
        }
        const auto read = readDataFolderArguments(c.words);
        EXPECT_EQ(read.error, "") << c.name;
        EXPECT_EQ(read.consumed, c.consumed) << c.name;
        EXPECT_EQ(read.folder.isDataHome, c.dataHome) << c.name;
        EXPECT_EQ(read.folder.directory, c.folder == nullptr ? fs::path(".") : directory.path() / c.folder)
            << c.name;
    }
}

TEST(DataFolder, BadUsage) {
    test::TestDirectory directory;
    // Both spellings refuse a missing or empty value, and --data and --data-home exclude each
    // other in either order.
    for (const auto& words : std::vector<std::vector<std::string>>{{"--data"},
                                                                   {"--data="},
                                                                   {"--data", ""},
                                                                   {"--data", "a", "--data-home"},
                                                                   {"--data-home", "--data=b"}}) {
        EXPECT_NE(readDataFolderArguments(words).error, "") << words.front() << " " << words.size();
    }
}

// A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
TEST(DataFolder, DataHomeWithoutAnAbsoluteXdgDataHome) {
    test::TestDirectory directory;
    setenv("XDG_DATA_HOME", "relative", 1);
    const std::vector<std::string> words = {"--data-home"};
    EXPECT_EQ(readDataFolderArguments(words).folder.directory,
              directory.path() / "home/.local/share/quorvane");
}

TEST(DataFolder, OnlyTheDataHomeIsMade) {
    test::TestDirectory directory;
    const auto home = directory.path() / "xdg-data" / "deeper" / "quorvane";
    ASSERT_EQ(prepareDataFolder({.directory = home, .isDataHome = true}), std::nullopt);
    for (const auto& made : {home, home.parent_path(), home.parent_path().parent_path()}) {
        // The struct keyword is needed because stat also names the function.
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        // The mask drops the file type and leaves the permissions: access for the owner alone, on
        // the parents too.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    EXPECT_EQ(prepareDataFolder({.directory = home, .isDataHome = true}), std::nullopt);

    // Without isDataHome a missing folder is reported and not made, so a mistyped path leaves no
    // empty folder behind.
    EXPECT_EQ(prepareDataFolder({.directory = directory.path() / "missing"}),
              "The data folder " + (directory.path() / "missing").string() + " does not exist.");
    EXPECT_FALSE(fs::exists(directory.path() / "missing"));
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the check.
    std::ofstream(directory.path() / "file") << "x";
    EXPECT_EQ(prepareDataFolder({.directory = directory.path() / "file", .isDataHome = true}),
              "The data folder " + (directory.path() / "file").string() + " is not a folder.");
    EXPECT_EQ(prepareDataFolder({}), std::nullopt);
}

} // namespace
} // namespace qv::shell
