/*
 * Runs the qv program as a child process to check which folder its data files land in and how that
 * folder is chosen. The commands of a test share one test directory, and later ones read what
 * earlier ones stored, so their order matters. The checks look at exit status, at captured output
 * and at which paths exist afterwards.
 */
#include "QvProgram.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> dataFiles = {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS", "URL_Y.TPS"};

// The data files go to the data folder; the names of other files stay the user's, taken from the
// current directory.
TEST(DataFolderCommandTest, dataFilesInTheDataFolderOtherFilesFromTheCurrentDirectory) {
    TestDirectory directory;
    fs::create_directory("store");
    std::ofstream("bookmarks.html")
        << "<DL><DT><H3>News</H3>\n<DL><DT><A HREF=\"http://a.example/\">A</A>\n</DL></DL>\n";

    ASSERT_EQ(qv({"--data", "store", "import", "bookmarks.html"}).out, "1 URL(s) imported.\n");
    const auto exported = qv({"--data=store", "export", "site.htm", "--type", "HTML - Simple"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(fs::exists("site.htm"));
    EXPECT_FALSE(fs::exists("store/site.htm"));
    EXPECT_TRUE(fs::exists("store/URLDATA.TPS"));
    for (const auto& name : dataFiles) {
        EXPECT_FALSE(fs::exists(name)) << name;
    }

    // The variable is set in this process and inherited by the children it starts, so it holds for
    // the qv calls below until unsetenv.
    setenv("QUORVANE_DATA", "store", 1);
    const auto listed = qv({"list", "--format", "csv"});
    EXPECT_NE(listed.out.find("http://a.example/,"), std::string::npos) << listed.out;
    // The command line wins over the environment.
    fs::create_directory("other");
    // The folder store already holds one URL, so an empty array shows that other was read instead.
    EXPECT_EQ(qv({"--data", "other", "list", "--format", "json"}).out, "[]\n");
    unsetenv("QUORVANE_DATA");
    // With neither option nor variable the current directory is the data folder, and no URL was
    // added there.
    EXPECT_EQ(qv({"list", "--format", "json"}).out, "[]\n");
}

TEST(DataFolderCommandTest, dataHomeIsMadeAnyOtherFolderMustExist) {
    TestDirectory directory;
    ASSERT_EQ(qv({"--data-home", "category", "add", "News"}).status, 0);
    EXPECT_TRUE(fs::exists("xdg-data/quorvane/URL_C.TPS"));
    EXPECT_EQ(qv({"--data-home", "category", "list"}).out, "News\t\n");

    const auto missing = qv({"--data", "missing", "list"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "qv: The data folder " + (directory.path() / "missing").string() + " does not exist.\n");
    EXPECT_FALSE(fs::exists("missing"));
    const auto usage = qv({"--data"});
    // A command line that cannot be understood gives 2, while a command that was understood and
    // failed gives 1.
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--data needs the name of a folder"), std::string::npos) << usage.err;
}

} // namespace
} // namespace qv::test
