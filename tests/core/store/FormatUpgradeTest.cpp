#include "store/FormatUpgrade.h"
#include "StoreFixture.h"
#include "store/SearchIndex.h"
#include "store/StoreFileAccess.h"
#include "support/KillingFiles.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {
namespace {

// tests/data/store/v3-folder: a data folder written by the program on its earlier store library
// (SQLCipher 3.4.1) with the default owner password: URLDATA.TPS in that library's page format,
// the category and fragment files plain.
const std::vector<std::string> fixtureFiles = {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS"};

const std::vector<std::string> fixtureLocations = {
    "ftp://files.example.net/pub/|Ünïcode Fïles|Search|0|||",
    "http://www.example.com/|Plain|Bänke & Co|3|||",
    "https://example.org/login|Example log-in|Search|7|alice|s3cret-Site-Pw|two\nlines",
};

class FormatUpgradeTest : public StoreFixture {
protected:
    void SetUp() override {
        killing::install(0);
        putFixture();
    }

    static void putFixture() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            if (entry.is_regular_file()) {
                std::filesystem::remove(entry.path(), ignored);
            }
        }
        for (const auto& name : fixtureFiles) {
            std::filesystem::copy_file(testDataDir() / "store" / "v3-folder" / name, name);
        }
    }

    store::StoredFormat formatOf(const std::string& name) {
        return store::storedFormatOf(name, storeObject->dataKey());
    }

    std::vector<std::string> locations() {
        auto& table = session->locations();
        store::TableUse use(table);
        auto cursor = table.read({.key = store::LocationsKeys::K_Location});
        std::vector<std::string> seen;
        store::LocationsRecord record;
        while (cursor.next(record)) {
            seen.push_back(record.Location.str() + "|" + record.Description.str() + "|" +
                           record.Category.str() + "|" + std::to_string(record.Rating) + "|" +
                           record.UserName.str() + "|" + record.Password.str() + "|" + record.Comments.str());
        }
        return seen;
    }

    static bool exists(const std::string& name) { return std::filesystem::exists(name); }
};

TEST_F(FormatUpgradeTest, anOlderFileIsCopiedWithEveryRecordAndItsOldCopyGoesAtTheNextCleanStart) {
    EXPECT_EQ(formatOf("URLDATA.TPS"), store::StoredFormat::Version3);
    EXPECT_EQ(locations(), fixtureLocations);
    EXPECT_EQ(formatOf("URLDATA.TPS"), store::StoredFormat::Current);
    EXPECT_EQ(formatOf("URLDATA.TPS.v3"), store::StoredFormat::Version3);
    EXPECT_FALSE(exists("URLDATA.TPS.v4"));
    EXPECT_FALSE(exists(".quorvane-upgrade.URLDATA.TPS"));
    // The plain files need no copy.
    EXPECT_FALSE(exists("URL_C.TPS.v3"));
    addCategory("New");
    ASSERT_EQ(addLocation("https://new.example/", "New"), store::StoreResult::Ok);
    reopen();
    EXPECT_EQ(locations().size(), fixtureLocations.size() + 1);
    EXPECT_FALSE(exists("URLDATA.TPS.v3"));

    // After a run that copied the file and did not close cleanly, the old file is kept once more.
    session.reset();
    putFixture();
    reopenAfterUncleanRun();
    EXPECT_EQ(locations(), fixtureLocations);
    EXPECT_TRUE(exists("URLDATA.TPS.v3"));
    // The ended run brought Locations up to date and used the categories with it: the check it left
    // owed on them is done here, as the desktop program's first list of categories does.
    {
        store::TableUse use(session->categories());
        ASSERT_TRUE(session->categories().ensureOpen());
    }
    reopen();
    EXPECT_EQ(locations(), fixtureLocations);
    EXPECT_FALSE(exists("URLDATA.TPS.v3"));
    EXPECT_TRUE(captions().empty());
}

// A file in the library's own version 4 defaults (HMAC-SHA512) is copied as well.
TEST_F(FormatUpgradeTest, aFileInTheLibrarysDefaultsIsCopiedIntoTheProgramsFormat) {
    std::filesystem::rename("URLDATA.TPS", "old.TPS");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open("URLDATA.TPS", &raw), SQLITE_OK);
        const auto key = storeObject->dataKey();
        ASSERT_EQ(sqlite3_key(raw, key.data(), static_cast<int>(key.size())), SQLITE_OK);
        ASSERT_EQ(store::execute(raw, store::formatSettings(store::StoredFormat::Version4Defaults)),
                  SQLITE_OK);
        ASSERT_TRUE(store::attachStoreFile(raw, "old.TPS", "old", key, store::StoredFormat::Version3));
        EXPECT_EQ(store::execute(raw, "SELECT sqlcipher_export('main', 'old'); DETACH DATABASE old;"),
                  SQLITE_OK)
            << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    ASSERT_EQ(formatOf("URLDATA.TPS"), store::StoredFormat::Version4Defaults);
    EXPECT_EQ(locations(), fixtureLocations);
    EXPECT_EQ(formatOf("URLDATA.TPS"), store::StoredFormat::Current);
    EXPECT_EQ(formatOf("URLDATA.TPS.v4"), store::StoredFormat::Version4Defaults);
}

// One thread makes a file under the folder's lock while another waits for that lock to look at the
// format of a file: the first, asking what format a file is read in, must not wait for the second.
TEST_F(FormatUpgradeTest, aLookAtAFilesFormatNeverWaitsForAnUpgradeThatWaitsForTheFolder) {
    std::optional<store::DirectoryLock> making(std::in_place, ".");
    std::thread upgrading([this] { (void)storeObject->bringToCurrentFormat("URLDATA.TPS"); });
    // The upgrade is waiting when the folder's lock shows a waiter of this process.
    const auto waiting = [] {
        std::ifstream locks("/proc/locks");
        const std::string pid = " " + std::to_string(::getpid()) + " ";
        for (std::string line; std::getline(locks, line);) {
            if (line.find("->") != std::string::npos && line.find(pid) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    while (!waiting()) {
        std::this_thread::yield();
    }
    auto looked =
        std::async(std::launch::async, [this] { return storeObject->attachedFormatOf("URLDATA.TPS"); });
    const bool answered = looked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    making.reset();
    upgrading.join();
    EXPECT_TRUE(answered);
}

// Another connection on the old file would go on writing into it once the copy had taken its name.
TEST_F(FormatUpgradeTest, aFileInUseIsReadInItsOwnFormatAndCopiedWhenNobodyHoldsIt) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open("URLDATA.TPS", &other), SQLITE_OK);
    const auto& key = storeObject->dataKey();
    ASSERT_EQ(sqlite3_key(other, key.data(), static_cast<int>(key.size())), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA cipher_compatibility = 3; PRAGMA cipher_page_size = 4096;"
                           "SELECT count(*) FROM Locations",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    EXPECT_EQ(locations(), fixtureLocations);
    ASSERT_EQ(addLocation("https://while-held.example/", "Search"), store::StoreResult::Ok);
    EXPECT_EQ(formatOf("URLDATA.TPS"), store::StoredFormat::Version3);
    EXPECT_FALSE(exists("URLDATA.TPS.v3"));

    sqlite3_close(other);
    reopen();
    EXPECT_EQ(locations().size(), fixtureLocations.size() + 1);
    EXPECT_EQ(formatOf("URLDATA.TPS"), store::StoredFormat::Current);
    EXPECT_EQ(store::SearchIndex::matchingIds(*session, "\"held\"*").size(), 1u)
        << "the search index is copied";
    EXPECT_TRUE(captions().empty());
}

// Kills the copying program before each of its writes in turn, SQLite's and its own steps alike:
// each time, the file under the name is the old one or the new one, and the next program reads
// every record from it and ends with the new one.
TEST_F(FormatUpgradeTest, aCopyKilledAtAnyStepLeavesTheOldFileOrTheNewOneAndIsFinishedNextTime) {
    bool sawOld = false;
    bool sawNew = false;
    for (long n = 1;; ++n) {
        session.reset();
        putFixture();
        const auto outcome = runChild(n, [] {
            RecordingErrors errors;
            store::Store store(errors.errors);
            store.setFormatUpgradeHooks({.step = [](std::string_view) { killing::countStep(); }});
            if (store.bringToCurrentFormat("URLDATA.TPS").status !=
                store::FormatUpgradeOutcome::Status::Upgraded) {
                ::_exit(3);
            }
        });
        ASSERT_NE(outcome, Outcome::Failed) << "write " << n;
        const auto left = formatOf("URLDATA.TPS");
        ASSERT_TRUE(left == store::StoredFormat::Version3 || left == store::StoredFormat::Current)
            << "killed before write " << n << ": " << static_cast<int>(left);
        sawOld = sawOld || left == store::StoredFormat::Version3;
        sawNew = sawNew || left == store::StoredFormat::Current;

        reopen();
        ASSERT_EQ(locations(), fixtureLocations) << "killed before write " << n;
        EXPECT_EQ(formatOf("URLDATA.TPS"), store::StoredFormat::Current);
        EXPECT_FALSE(exists("URLDATA.TPS.v4")) << "killed before write " << n;
        EXPECT_FALSE(exists(".quorvane-upgrade.URLDATA.TPS")) << "killed before write " << n;
        if (outcome == Outcome::Finished) {
            std::cout << "the copy wrote " << n - 1 << " times\n";
            break;
        }
        ASSERT_LT(n, 2000) << "the copy never finished";
    }
    EXPECT_TRUE(sawOld && sawNew);
    EXPECT_TRUE(captions().empty());
}

} // namespace
} // namespace qv::test
