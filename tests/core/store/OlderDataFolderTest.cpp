/*
 * Writes data folders in the older file format, has OlderDataFolder copy them, and checks the new
 * files, the ones kept as .old and the records that a session then reads. Byte snapshots taken
 * before and after show that a refused, failed or cancelled copy leaves the folder as it was. The
 * remaining tests cover a folder in which one file is of the older format, and a copy that stopped
 * part way. finishInterrupted either completes such a copy or discards it, depending on the list
 * found in .quorvane-copy.
 */
#include "StoreFixture.h"

#include "shell/PasswordHash.h"
#include "store/FolderWork.h"
#include "store/OlderDataFolder.h"
#include "support/OlderDataFixtures.h"
#include "tps/FormatProbe.h"

#include <fstream>
#include <iterator>

namespace qv::test {
namespace {

using store::MigrationOutcome;

// Reads the bytes unchanged, white space included. A file that cannot be opened gives an empty
// string, so two missing files would compare as equal.
std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order matters, since the result of olderFiles() is compared with this list element by
// element.
const std::vector<std::string> DataFiles = {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS", "URL_Y.TPS"};

// Holds 3 locations, 3 settings, 2 categories, 1 fragment and 2 history entries: 11 records, the
// total that the progress check expects.
OldDataFolder sampleFolder() {
    OldDataFolder folder;
    // The first location fills its fields with telling values, so that a mixed-up column shows.
    // The second has the same address in capitals and counts as a duplicate. The third names a
    // category that is not in the folder and has a negative rating.
    folder.locations = {
        {"http://news.example/", "The news", "News", 7, "http", 80000, 80001, 1, "http://moved.example/",
         "Comments", "ann", "site secret", "c1", "c2", "c3", "/home/ann/News.url", "Site information"},
        {"HTTP://NEWS.EXAMPLE/", "The same address again", "News"},
        {"ftp://files.example/", "Files", "Gone", -5, "ftp"},
    };
    // The password is in plain text here, so the test can tell whether the copy replaced it with a
    // hash.
    folder.configuration = {
        {"NoTray", "1"}, {"Password", "open sesame"}, {"DoubleClickAction", "Edit Record"}};
    folder.categories = {{"News", "Daily news\nand more"}, {"Tools", ""}};
    folder.fragments = {{"News", "Before Category", "<hr>"}};
    folder.history = {{"Import", "bookmark.htm", 80000, 360001}, {"Export", "out.htm", 80002, 1}};
    return folder;
}

class OlderDataFolderTest : public StoreFixture {
protected:
    // Works on the current directory, the same one the fixture's session uses, so a session opened
    // after a copy reads its result.
    store::OlderDataFolder folder{recorded.errors, ".", store::defaultOwnerPassword()};

    // The data folder's files, but for the lock that programs take on the folder.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        // Only regular files directly in the folder are taken. A leftover .quorvane-copy directory
        // would not show in a snapshot, which is why the tests look for it separately.
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            if (entry.is_regular_file() && entry.path().filename() != store::FolderLockName) {
                files[entry.path().filename().string()] = bytesOf(entry.path());
            }
        }
        return files;
    }
};

TEST_F(OlderDataFolderTest, everyTableComesOverWithEveryFieldAndTheOldFilesAreKept) {
    writeOldDataFolder(".", sampleFolder(), store::defaultOwnerPassword());
    EXPECT_EQ(folder.olderFiles(), DataFiles);
    const auto before = snapshot();
    std::int64_t lastDone = 0;
    // Each call overwrites lastDone, so it ends as the last figure reported.
    const auto outcome = folder.copy(store::defaultOwnerPassword(),
                                     {.progress = [&](std::int64_t done, std::int64_t) { lastDone = done; }});
    ASSERT_EQ(outcome.status, MigrationOutcome::Status::Copied) << outcome.error;
    // All 11 records read are counted, the duplicate location among them, although only 10 are
    // copied.
    EXPECT_EQ(lastDone, 11);
    EXPECT_EQ(store::OlderDataFolder::countText(outcome),
              "Locations: 2 records copied, 1 left out as duplicates\n"
              "Configuration: 3 records copied\n"
              "Categories: 2 records copied\n"
              "Category HTML: 1 records copied\n"
              "History: 2 records copied\n");
    EXPECT_EQ(outcome.keptAs, (std::vector<std::string>{"URLDATA.TPS.old", "URL_C.TPS.old", "URL_H.TPS.old",
                                                        "URL_Y.TPS.old"}));
    for (const auto& name : DataFiles) {
        // The kept file is the old one byte for byte, while the name itself now belongs to a file
        // that no longer probes as the older format.
        EXPECT_EQ(bytesOf(name + ".old"), before.at(name)) << name;
        EXPECT_EQ(tps::probeFile(name, store::defaultOwnerPassword()), tps::FileFormat::Other) << name;
    }
    EXPECT_TRUE(folder.olderFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(".quorvane-copy"));

    reopen();
    // Three locations went in, and the two spellings of the news address became one.
    EXPECT_EQ(order(store::LocationsKeys::K_Location),
              (std::vector<std::string>{"ftp://files.example/", "http://news.example/"}));
    {
        auto& locations = session->locations();
        store::TableUse use(locations);
        store::LocationsRecord wanted;
        wanted.Location = "http://news.example/";
        store::LocationsRecord r;
        ASSERT_EQ(locations.fetch(store::LocationsKeys::K_Location, wanted, r), store::StoreResult::Ok);
        // Shows which of the duplicates was kept: the first one read, not "The same address
        // again".
        EXPECT_EQ(r.Description, "The news");
        EXPECT_EQ(r.Category, "News");
        EXPECT_EQ(r.Rating, 7);
        EXPECT_EQ(r.Keyword, "http");
        EXPECT_EQ(r.LastVisit, 80000);
        EXPECT_EQ(r.LastValidated, 80001);
        EXPECT_EQ(r.Validated, 1);
        EXPECT_EQ(r.MovedTo, "http://moved.example/");
        EXPECT_EQ(r.Comments, "Comments");
        EXPECT_EQ(r.UserName, "ann");
        EXPECT_EQ(r.Password, "site secret");
        EXPECT_EQ(r.Custom1, "c1");
        EXPECT_EQ(r.Custom2, "c2");
        EXPECT_EQ(r.Custom3, "c3");
        EXPECT_EQ(r.OriginalFilename, "/home/ann/News.url");
        EXPECT_EQ(r.SiteInfo, "Site information");
        // Copied as it was, even though its category was never stored.
        wanted.Location = "ftp://files.example/";
        ASSERT_EQ(locations.fetch(store::LocationsKeys::K_Location, wanted, r), store::StoreResult::Ok);
        EXPECT_EQ(r.Category, "Gone");
        EXPECT_EQ(r.Rating, -5);
    }
    {
        auto& categories = session->categories();
        store::TableUse use(categories);
        store::CategoriesRecord wanted;
        // Written in lower case although "News" was stored, so this also checks that the copied
        // keys ignore case.
        wanted.Category = "news";
        store::CategoriesRecord r;
        ASSERT_EQ(categories.fetch(store::CategoriesKeys::K_Category, wanted, r), store::StoreResult::Ok);
        EXPECT_EQ(r.Description, "Daily news\nand more");
    }
    {
        auto& fragments = session->catHtml();
        store::TableUse use(fragments);
        store::CatHtmlRecord wanted;
        wanted.Category = "News";
        wanted.TypeOfHTML = "Before Category";
        store::CatHtmlRecord r;
        ASSERT_EQ(fragments.fetch(store::CatHtmlKeys::KeyCategoryHTML, wanted, r), store::StoreResult::Ok);
        EXPECT_EQ(r.HTMLtoAdd, "<hr>");
    }
    {
        auto& history = session->history();
        store::TableUse use(history);
        EXPECT_EQ(history.count({}), 2);
    }
    {
        auto& configuration = session->configuration();
        store::TableUse use(configuration);
        store::ConfigurationRecord wanted;
        wanted.DataType = "password";
        store::ConfigurationRecord r;
        ASSERT_EQ(configuration.fetch(store::ConfigurationKeys::KeyDataType, wanted, r),
                  store::StoreResult::Ok);
        // A hash cannot be compared with the plain text directly, so the stored value is checked
        // against the password.
        EXPECT_TRUE(shell::verifyPassword("open sesame", r.DataValue.str())) << "kept only as its hash";
        wanted.DataType = "NoTray";
        ASSERT_EQ(configuration.fetch(store::ConfigurationKeys::KeyDataType, wanted, r),
                  store::StoreResult::Ok);
        // Settings other than the password keep their value as it was.
        EXPECT_EQ(r.DataValue, "1");
    }
    EXPECT_TRUE(captions().empty());
}

TEST_F(OlderDataFolderTest, anotherOwnerPasswordIsAskedForAndTheFolderWaits) {
    writeOldDataFolder(".", sampleFolder(), "the old installation's owner");
    const auto before = snapshot();
    const auto refused = folder.copy(store::defaultOwnerPassword());
    EXPECT_EQ(refused.status, MigrationOutcome::Status::WrongOwner);
    EXPECT_NE(refused.error.find("wrong owner password"), std::string::npos) << refused.error;
    // The refusal changed nothing, so the second attempt below starts from the same folder and
    // needs only the right password.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(folder.copy("the old installation's owner").status, MigrationOutcome::Status::Copied);
    reopen(); // the new URLDATA.TPS is under the store's own owner password
    EXPECT_EQ(order(store::LocationsKeys::K_Location).size(), 2u);
}

TEST_F(OlderDataFolderTest, aCopyThatFailsHalfWayLeavesTheFolderAsItWas) {
    auto content = sampleFolder();
    writeOldDataFolder(".", content, store::defaultOwnerPassword());
    // The third file read holds a memo piece of a record it does not have.
    auto fragments = oldFragmentsWriter(content.fragments);
    // The length is given because the text contains zero bytes: without it the string would end at
    // the first of them.
    fragments.addEntry(std::string("\x00\x00\x00\x01\xFC\x00\x00\x00\x63\x00\x00\x00", 12), "stray");
    fragments.write("URL_H.TPS");
    // Taken after the fragment file was spoiled, so the comparison is with the folder just as the
    // copy found it.
    const auto before = snapshot();
    const auto outcome = folder.copy(store::defaultOwnerPassword());
    EXPECT_EQ(outcome.status, MigrationOutcome::Status::Failed);
    EXPECT_EQ(outcome.error,
              "./URL_H.TPS: table UNNAMED, memo pieces of record 99, which the table does not hold");
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(std::filesystem::exists(".quorvane-copy"));

    int asked = 0;
    // Replaces the spoiled file with a good one, so the second attempt can end early only through
    // the cancel request.
    writeOldDataFolder(".", content, store::defaultOwnerPassword());
    const auto again = snapshot();
    // The first four questions are answered with no and the fifth with yes, so the copy is under
    // way when it is cancelled.
    EXPECT_EQ(
        folder.copy(store::defaultOwnerPassword(), {.cancelRequested = [&] { return ++asked > 4; }}).status,
        MigrationOutcome::Status::Cancelled);
    EXPECT_EQ(snapshot(), again);
}

TEST_F(OlderDataFolderTest, onlyTheOlderFilesAreCopied) {
    addCategory("Current");
    // Puts a category file of the current format in place before its bytes are taken for
    // comparison.
    reopen();
    const auto current = bytesOf("URL_C.TPS");
    oldLocationsWriter({{"http://old.example/", "Old", "Current"}}, {})
        .write("URLDATA.TPS", {.owner = store::defaultOwnerPassword()});
    EXPECT_EQ(folder.olderFiles(), std::vector<std::string>{"URLDATA.TPS"});
    const auto outcome = folder.copy(store::defaultOwnerPassword());
    ASSERT_EQ(outcome.status, MigrationOutcome::Status::Copied) << outcome.error;
    // A file that is already current is neither rewritten nor renamed, even while another one in
    // the folder is copied.
    EXPECT_EQ(bytesOf("URL_C.TPS"), current);
    EXPECT_FALSE(std::filesystem::exists("URL_C.TPS.old"));
    EXPECT_EQ(order(store::LocationsKeys::K_Location), std::vector<std::string>{"http://old.example/"});
    // After the first copy no older file is left, so running it again is harmless and says so.
    EXPECT_EQ(folder.copy(store::defaultOwnerPassword()).status, MigrationOutcome::Status::NothingToCopy);
}

// New files complete but not yet in their places when the program stopped: they are put there.
TEST_F(OlderDataFolderTest, anInterruptedCopyIsFinished) {
    // A real copy in a second folder produces a finished new file, which is then moved to where an
    // interrupted copy would have left it.
    std::filesystem::create_directories("made");
    oldCategoriesWriter({{"Made", ""}}).write("made/URL_C.TPS");
    store::OlderDataFolder elsewhere(recorded.errors, "made", store::defaultOwnerPassword());
    ASSERT_EQ(elsewhere.copy({}).status, MigrationOutcome::Status::Copied);
    oldCategoriesWriter({{"Old", ""}}).write("URL_C.TPS");
    const auto old = bytesOf("URL_C.TPS");
    std::filesystem::create_directories(".quorvane-copy");
    std::filesystem::rename("made/URL_C.TPS", ".quorvane-copy/URL_C.TPS");
    // The list names the files that are ready to be put in place. The stream is a temporary, so it
    // is closed, and the text written, before the next statement runs.
    std::ofstream(".quorvane-copy/complete") << "URL_C.TPS\n";
    folder.finishInterrupted();
    EXPECT_FALSE(std::filesystem::exists(".quorvane-copy"));
    // The old file is set aside under the .old name here too, as in a copy that was not
    // interrupted.
    EXPECT_EQ(bytesOf("URL_C.TPS.old"), old);
    EXPECT_TRUE(folder.olderFiles().empty());

    // Without the list the new files were not complete: they go, the old files stay.
    oldCategoriesWriter({{"Old", ""}}).write("URL_C.TPS");
    std::filesystem::create_directories(".quorvane-copy");
    // There is no list this time, so this file must not replace the old one, whatever it holds.
    std::ofstream(".quorvane-copy/URL_C.TPS") << "half made";
    folder.finishInterrupted();
    EXPECT_FALSE(std::filesystem::exists(".quorvane-copy"));
    // The bytes taken earlier still serve, because the file was written again from the same
    // categories.
    EXPECT_EQ(bytesOf("URL_C.TPS"), old);
}

} // namespace
} // namespace qv::test
