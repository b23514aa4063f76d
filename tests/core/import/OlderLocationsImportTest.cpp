/*
 * Imports locations from a data file of the older format and checks the copied fields, the counts
 * per result and the messages. The test files are built with writers from the test support code,
 * then read by OlderLocationsImport into the fixture's store. Categories are not created by this
 * import, so a test has to add those it wants accepted before it runs one.
 */
#include "ImportFixture.h"

#include "import/OlderLocationsImport.h"
#include "support/OlderDataFixtures.h"

namespace qv::import {
namespace {

using test::OlderLocation;

class OlderLocationsImportTest : public ImportFixture {
protected:
    static void writeOlder(const std::vector<OlderLocation>& locations, const std::string& name) {
        // The writer's target folder may not exist yet, so the name passed in is expected to have
        // a folder part.
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        test::olderLocationsWriter(locations).write(name);
    }

    OlderImportOutcome importOlder(const std::string& name = "old/URL_L.TPS", OlderImportHooks hooks = {}) {
        return OlderLocationsImport(session, name, std::move(hooks)).run();
    }

    // Chosen to cover the edge cases together: a negative rating, a category that differs from
    // News only in case, a category some tests leave out, and site information that must not be
    // copied.
    const std::vector<OlderLocation> older = {
        {"http://news.example/", "The news", "News", 7, "http", "site info stays behind"},
        {"ftp://files.example/", "Files", "Tools", -3, "ftp", ""},
        {"mailto:me@example.com", "Me", "news", 0, "mailto:", ""},
    };
};

TEST_F(OlderLocationsImportTest, copiesTheLocationFieldsButNoSiteInformation) {
    addCategory("News");
    addCategory("Tools");
    writeOlder(older, "old/URL_L.TPS");
    const auto outcome = importOlder();
    EXPECT_EQ(outcome.status, OlderImportOutcome::Status::Finished);
    EXPECT_EQ(outcome.added, 3);
    // The third record keeps its own spelling "news" although it was matched to the category News.
    EXPECT_EQ(rows(), (std::vector<std::string>{"http://news.example/|The news|News||http|7",
                                                "ftp://files.example/|Files|Tools||ftp|-3",
                                                "mailto:me@example.com|Me|news||mailto:|0"}));
    // Unlike a text import, which stores the name of its input file, this one leaves the original
    // file name empty.
    for (const auto& record : stored()) {
        EXPECT_EQ(record.LastVisit, 0);
        EXPECT_TRUE(record.OriginalFilename.empty());
    }
    EXPECT_TRUE(captions().empty());
}

TEST_F(OlderLocationsImportTest, everyDuplicateAndUnknownCategoryIsReportedInTurn) {
    addCategory("News");
    writeOlder(older, "old/URL_L.TPS");
    // Just News exists, so the Tools record is refused while the other two are added.
    auto first = importOlder();
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(first.unknownCategory, 1);
    EXPECT_EQ(captions(),
              (std::vector<std::string>{
                  "Field contents error: The value of Category must be found in the Categories file."}));
    recording.presenter.clear();
    // Records 1 and 3 are duplicates now and record 2 still lacks its category. The messages
    // follow the order of the records, so the category error stands between the two duplicate
    // errors.
    const auto second = importOlder();
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.duplicates, 2);
    const std::string duplicate =
        "Duplicate Key Error: Adding this record creates a duplicate entry for the key: Site Location";
    EXPECT_EQ(
        captions(),
        (std::vector<std::string>{
            duplicate, "Field contents error: The value of Category must be found in the Categories file.",
            duplicate}));
}

TEST_F(OlderLocationsImportTest, countedOnlyWithoutAMessage) {
    addCategory("News");
    writeOlder(older, "old/URL_L.TPS");
    // The second run depends on these two records being stored, so there is no point in going on
    // without them.
    ASSERT_EQ(importOlder("old/URL_L.TPS", {.reportEach = false}).added, 2);
    const auto outcome = importOlder("old/URL_L.TPS", {.reportEach = false});
    // The counts are kept in full even though reportEach = false holds back the message for each
    // refused record.
    EXPECT_EQ(OlderLocationsImport::summary(outcome), "0 added, 2 duplicates, 1 with an unknown category");
    EXPECT_TRUE(captions().empty());
}

TEST_F(OlderLocationsImportTest, aMissingFileIsReportedAndNothingIsCreated) {
    const auto outcome = importOlder("elsewhere/URL_L.TPS");
    EXPECT_EQ(outcome.status, OlderImportOutcome::Status::Failed);
    EXPECT_EQ(captions(),
              (std::vector<std::string>{
                  "File Not Found: The file elsewhere/URL_L.TPS was not found. Nothing was imported."}));
    // A text import creates a missing input file; this one must leave no trace, neither the file
    // nor its folder.
    EXPECT_FALSE(std::filesystem::exists("elsewhere"));
    EXPECT_FALSE(std::filesystem::exists("URLDATA.TPS"));
}

TEST_F(OlderLocationsImportTest, aFileThatIsNoOlderDatabaseIsRefused) {
    std::filesystem::create_directories("old");
    // Long enough to hold a header, but with the wrong content, so the refusal comes from the
    // signature and not from the file being too short.
    writeFile("old/URL_L.TPS", std::string(2048, 'x'));
    importOlder();
    std::filesystem::create_directories("other");
    test::TpsWriter other;
    // A well-formed file of the right format whose one table has a single four-byte field. It
    // passes the header check and is refused later, for holding no locations.
    other.addTable(
        {.number = 1, .name = "UNNAMED", .recordLength = 4, .fields = {{test::TpsLong, "X:Id", 0, 4}}});
    other.write("other/URL_L.TPS");
    importOlder("other/URL_L.TPS");
    const auto shown = captions();
    // Both entries are indexed below, so the test must stop here if one is absent.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0],
              "Cannot Import: old/URL_L.TPS: not a data file of the older format (its header lacks the "
              "format's signature). Nothing was imported.");
    EXPECT_EQ(shown[1], "Cannot Import: other/URL_L.TPS holds no locations of an older Quorvane database.");
}

TEST_F(OlderLocationsImportTest, aCancelKeepsWhatWasAdded) {
    addCategory("News");
    addCategory("Tools");
    writeOlder(older, "old/URL_L.TPS");
    int asked = 0;
    // The first two questions answer false and the third answers true, which stops the run before
    // the third record and leaves two added.
    const auto outcome = importOlder("old/URL_L.TPS", {.cancelRequested = [&] { return ++asked > 2; }});
    EXPECT_EQ(outcome.status, OlderImportOutcome::Status::Cancelled);
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(OlderLocationsImportTest, fileNamesOfAnyLetterCase) {
    EXPECT_EQ(OlderLocationsImport::shownName("url_l.tps"), "URL_L.TPS");
    // Only the file name is put in upper case; the folders keep their case, since they may be
    // case-sensitive.
    EXPECT_EQ(OlderLocationsImport::shownName("/home/Ann/Old/url_l.tps"), "/home/Ann/Old/URL_L.TPS");
    addCategory("News");
    writeOlder({older[0]}, "old/url_l.tps");
    // The file on disk is in lower case, so the lookup has to return the name as it really is for
    // the import to open it.
    EXPECT_EQ(OlderLocationsImport::existingFile("old/URL_L.TPS"), std::filesystem::path("old/url_l.tps"));
    EXPECT_EQ(importOlder("old/URL_L.TPS").added, 1);
}

} // namespace
} // namespace qv::import
