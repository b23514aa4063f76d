/*
 * Compares the files of every export form with expected files kept in the test data. Each row of a
 * table names a folder of expected files and the choices for one export. The test clears away the
 * earlier output, runs the export and hands the outcome to compareWithExpected, which checks first
 * the names and then the contents. With an environment variable set, the same function renews the
 * expected files instead of only reading them.
 */
#include "ExportFixture.h"

#include <algorithm>
#include <cstdlib>

namespace qv::exporting {
namespace {

namespace fs = std::filesystem;

class SiteListFilesTest : public ExportFixture {
protected:
    void SetUp() override { addSampleCollection(); }
};

// One export and the folder that holds its expected files; "-plain" in a folder name goes with
// site information and rating both off.
struct FilesCase {
    const char* expected; // folder under tests/data/export
    const char* type;
    const char* order;
    bool siteInfo;
    bool rating;
};

// QV_WRITE_EXPECTED=1 writes the expected files anew from the output (then review the difference).
void compareWithExpected(const FilesCase& testCase, const ExportOutcome& outcome) {
    // The files are named relative to the current folder, the test directory; joined to this path
    // the same names lead to their expected counterparts.
    const auto expectedDir = test::testDataDir() / "export" / testCase.expected;
    if (std::getenv("QV_WRITE_EXPECTED") != nullptr) {
        // The old folder goes first, so that a file the export no longer writes does not stay
        // among the expected ones. The comparison below still runs, now against the fresh copies.
        fs::remove_all(expectedDir);
        fs::create_directories(expectedDir);
        for (const auto& file : outcome.files) {
            fs::copy_file(file, expectedDir / file);
        }
    }
    std::vector<std::string> expectedFiles;
    for (const auto& entry : fs::directory_iterator(expectedDir)) {
        expectedFiles.push_back(entry.path().filename().string());
    }
    auto written = outcome.files;
    // A folder is listed in no particular order, so both lists are sorted before they are
    // compared.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    std::sort(written.begin(), written.end());
    // Finds missing files as well as surplus ones. It is fatal because the loop below opens each
    // file in both places and needs the names to agree.
    ASSERT_EQ(written, expectedFiles) << testCase.expected;
    for (const auto& file : written) {
        EXPECT_EQ(readFile(file), readFile(expectedDir / file)) << testCase.expected << "/" << file;
    }
}

TEST_F(SiteListFilesTest, EveryFormInBothOrdersWritesTheExpectedFiles) {
    const FilesCase cases[] = {
        {"table-location", HtmlTable, LocationOrder, true, true},
        {"table-location-plain", HtmlTable, LocationOrder, false, false},
        {"table-description", HtmlTable, DescriptionOrder, true, true},
        {"simple-location", HtmlSimple, LocationOrder, true, true},
        {"simple-location-plain", HtmlSimple, LocationOrder, false, false},
        {"simple-description", HtmlSimple, DescriptionOrder, true, true},
        {"frame-location", HtmlFrame, LocationOrder, true, true},
        {"frame-description", HtmlFrame, DescriptionOrder, true, true},
        {"ascii-location", Ascii, LocationOrder, true, true},
        {"ascii-description", Ascii, DescriptionOrder, false, false},
        {"comma-location", CommaDelimited, LocationOrder, true, true},
        {"comma-location-plain", CommaDelimited, LocationOrder, false, false},
        {"comma-description", CommaDelimited, DescriptionOrder, false, true},
        {"bookmark-file", BookmarkFile, LocationOrder, false, false},
    };
    for (const auto& testCase : cases) {
        for (const auto& entry : fs::directory_iterator(directory.path())) {
            // All the cases share one directory. Only the output of the case before is removed;
            // the files that hold the sample collection have other extensions and stay for the
            // next export.
            if (entry.path().extension() == ".htm" || entry.path().extension() == ".txt") {
                fs::remove(entry.path());
            }
        }
        auto chosen =
            settings(testCase.type, exportFormOf(testCase.type) == ExportForm::Ascii ||
                                            exportFormOf(testCase.type) == ExportForm::CommaDelimited
                                        ? "sites.txt"
                                        : "sites.htm");
        chosen.order = testCase.order;
        chosen.siteInfo = testCase.siteInfo;
        chosen.rating = testCase.rating;
        const auto outcome = run(chosen);
        EXPECT_EQ(outcome.status, ExportOutcome::Status::Finished) << testCase.expected;
        // All five locations of the sample are exported in every form, whatever the order and the
        // other choices.
        EXPECT_EQ(outcome.locations, 5) << testCase.expected;
        compareWithExpected(testCase, outcome);
    }
    // None of the exports had anything to show the user.
    EXPECT_TRUE(recorded.presenter.shown().empty());
}

} // namespace
} // namespace qv::exporting
