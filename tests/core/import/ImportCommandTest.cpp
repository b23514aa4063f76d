/*
 * Runs the import command in-process on small files and checks its exit status and both output
 * streams. The count of imported addresses goes to the output stream, while the detected kind,
 * duplicates and errors go to the error stream. Runs within one test share a store, so a later run
 * sees what an earlier one added.
 */
#include "cli/Import.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::cli {
namespace {

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

// Builds the argument vector as main would get it and parses from index 2, past "qv" and "import".
// The pointers lead into the strings of words, so both words must be inserted before the loop
// takes them.
CommandResult runQvImport(std::vector<std::string> words) {
    words.insert(words.begin(), {"qv", "import"});
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    Arguments arguments;
    std::string error;
    EXPECT_TRUE(arguments.parse(static_cast<int>(argv.size()), argv.data(), 2, {}, error));
    std::ostringstream out;
    std::ostringstream err;
    CliContext context(out, err);
    const int status = runImport(context, arguments);
    return {status, out.str(), err.str()};
}

TEST(QvImport, DetectsTheKindAndPrintsTheCountAlsoForNone) {
    test::TestDirectory directory;
    std::ofstream("marks.html") << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DT><H3>Dev</H3>\n"
                                   "<DT><A HREF=\"https://dev.example.com/\">Dev</A>\n";
    auto result = runQvImport({"marks.html"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "1 URL(s) imported.\n");
    EXPECT_EQ(result.err, "qv import: reading \"marks.html\" as HTML Document (it begins with markup)\n");

    // With the kind given there is no detection, hence no "reading" line. The link is already
    // stored from the first run and is counted as such.
    result = runQvImport({"marks.html", "--kind", "html"});
    EXPECT_EQ(result.out, "0 URL(s) imported.\n");
    EXPECT_EQ(result.err, "qv import: 1 already stored\n");
}

TEST(QvImport, SelectedCategoryMustExist) {
    test::TestDirectory directory;
    std::ofstream("list.csv") << "\"A\",\"http://a.example.com/\",\"A\",\"\",1\n";
    // Detection is reported before the category is looked up, so both messages appear, and no
    // count follows the failure.
    auto result = runQvImport({"list.csv", "--category", "Missing"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "qv import: reading \"list.csv\" as Comma-delimited file (its lines are in the "
                          "quoted comma layout)\n"
                          "qv import: no category named \"Missing\"\n");
    EXPECT_EQ(result.out, "");

    // Arguments that cannot be used end with 2, unlike the 1 of a failed import: here the selected
    // method lacks its category, and below the kind is unknown.
    EXPECT_EQ(runQvImport({"list.csv", "--method", "selected"}).status, 2);
    EXPECT_EQ(runQvImport({"list.csv", "--kind", "pdf"}).status, 2);
}

TEST(QvImport, RefusesAMissingFileWithoutCreatingIt) {
    test::TestDirectory directory;
    const auto result = runQvImport({"nothing.htm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "qv import: no file \"nothing.htm\"\n");
    EXPECT_FALSE(std::filesystem::exists("nothing.htm"));
}

} // namespace
} // namespace qv::cli
