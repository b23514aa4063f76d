/*
 * Checks that a data file of stored site log-ins can be encrypted under a new key without losing a
 * record, whether the start-up password is set, changed or cleared. SetUp fills the collection and
 * closes the session. The tests then key the file anew, mostly through keyAs, and judge the result
 * from outside: by the raw bytes on disk, by a plain SQLite read with a given key, and by a new
 * Store that has to unlock the file. The later tests cover a file that another session holds open,
 * and a child process killed before each write in turn.
 */
#include "store/Rekey.h"
#include "StoreFixture.h"
#include "shell/PasswordHash.h"
#include "store/FormatUpgrade.h"
#include "store/StoreKey.h"
#include "support/KillingFiles.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// An unusual text, so that a search through raw file bytes does not hit it by chance. Every record
// that SetUp inserts carries it.
constexpr const char* SitePassword = "Zq7-site-secret-4711";

std::string contentsOf(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file in the folder, the logs beside the data files included, searched for `text`.
bool anyFileHolds(const std::filesystem::path& folder, const std::string& text) {
    // The search does not go into subfolders, so a folder made by a test, such as "copy", is left
    // out.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && contentsOf(entry.path()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// What the stock shell sees with a key: the result code of its first read.
int firstReadWith(const std::filesystem::path& path, const std::string& key) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Neither opening nor keying reads the file, so a wrong key goes unnoticed here. It shows only
    // when the query below has to decrypt the first page, and SQLite then answers SQLITE_NOTADB.
    sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

// Options as they are stored: they hold a hash of the password, not the password. An empty
// argument leaves the hash empty, which the tests use to ask for the start-up password to be
// removed.
store::Options withPassword(const std::string& password) {
    store::Options options;
    options.secure = 1;
    options.password = password.empty() ? std::string() : *shell::hashPassword(password);
    return options;
}

// A collection with site log-ins, and its folder as the test starts it.
class RekeyTest : public StoreFixture {
protected:
    void SetUp() override {
        killing::install(0);
        addCategory("News");
        for (int i = 0; i < 40; ++i) {
            auto& locations = session->locations();
            store::TableUse use(locations);
            store::LocationsRecord record;
            record.Location = "https://site" + std::to_string(i) + ".example/";
            record.Category = "News";
            record.UserName = "user" + std::to_string(i);
            record.Password = SitePassword;
            ASSERT_EQ(locations.insert(record), store::StoreResult::Ok);
        }
        // An open session would hold the data file, and keying would then end as InUse. Tests that
        // need a holder open their own session.
        session.reset();
    }

    // The locations with their log-ins, as a new program reads them after `unlock`.
    std::vector<std::string> locations(store::Store& store) {
        // A session of its own, gone when the function returns, so that reading leaves no
        // connection behind to block the next change of key.
        store::Session reader(store);
        auto& table = reader.locations();
        store::TableUse use(table);
        // Reading along the Location key gives a fixed order, so lists taken before and after a
        // change can be compared directly.
        auto cursor = table.read({.key = store::LocationsKeys::K_Location});
        std::vector<std::string> seen;
        store::LocationsRecord record;
        while (cursor.next(record)) {
            seen.push_back(record.Location.str() + " " + record.UserName.str() + " " + record.Password.str());
        }
        return seen;
    }

    // Opens the folder with a new Store and never unlocks it, so it can read the records only
    // while the file is under the owner key. After a password is set, use locations() with an
    // unlocked store.
    std::vector<std::string> expected() {
        store::Store store(recorded.errors);
        return locations(store);
    }

    // The plain password travels beside the options because they carry only its hash. It is
    // std::nullopt when the password is being cleared.
    store::RekeyOutcome::Status keyAs(const store::Options& options,
                                      const std::optional<std::string>& password) {
        return store::keyDataFileAsOptionsSay(*storeObject, options, password).status;
    }
};

TEST_F(RekeyTest, setChangeAndClearKeepEveryRecordAndOnlyThePasswordOpensTheFile) {
    const auto records = expected();
    ASSERT_EQ(records.size(), 40u);
    // Runs before the folder "copy" exists, so the search covers each file the collection has at
    // this point.
    EXPECT_FALSE(anyFileHolds(".", SitePassword)) << "site passwords in the clear under the owner key";

    ASSERT_EQ(keyAs(withPassword("first one"), "first one"), store::RekeyOutcome::Status::Rekeyed);
    EXPECT_EQ(store::keyKindOf("URLDATA.TPS"), store::KeyKind::Password);
    // The key that opened the file until now has to fail, which shows that the pages themselves
    // were encrypted anew and not just marked as such.
    EXPECT_EQ(firstReadWith("URLDATA.TPS", store::ownerKey(store::defaultOwnerPassword())), SQLITE_NOTADB);
    EXPECT_EQ(firstReadWith("URLDATA.TPS", ""), SQLITE_NOTADB);
    EXPECT_FALSE(anyFileHolds(".", SitePassword))
        << "site passwords in the clear under the start-up password";
    // Names used while a change is under way; a finished change must leave none of them behind.
    for (const char* leftover : {"URLDATA.TPS.rekey", "URLDATA.TPS.old-key", ".quorvane-rekey.URLDATA.TPS"}) {
        EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;
    }

    // A copy of the folder opens with the password only.
    std::filesystem::create_directory("copy");
    std::filesystem::copy_file("URLDATA.TPS", "copy/URLDATA.TPS");
    std::filesystem::copy_file("URL_C.TPS", "copy/URL_C.TPS");
    {
        store::Store copy(recorded.errors, {.directory = "copy"});
        EXPECT_TRUE(copy.needsStartupPassword());
        // A part of the password and a different capital letter are both refused, and a refusal
        // does not keep the same store from being unlocked afterwards.
        EXPECT_FALSE(copy.unlock("first"));
        EXPECT_FALSE(copy.unlock("First one"));
        ASSERT_TRUE(copy.unlock("first one  ")) << "trailing blanks do not count";
        EXPECT_EQ(locations(copy), records);
    }

    // Taken before the next change, because the salt is read from the file and the change replaces
    // it.
    const auto saltBefore = store::saltOf("URLDATA.TPS");
    ASSERT_EQ(keyAs(withPassword("second one"), "second one"), store::RekeyOutcome::Status::Rekeyed);
    EXPECT_NE(store::saltOf("URLDATA.TPS"), saltBefore) << "a new password gets a new salt";
    {
        store::Store next(recorded.errors);
        EXPECT_FALSE(next.unlock("first one"));
        ASSERT_TRUE(next.unlock("second one"));
        EXPECT_EQ(locations(next), records);
    }

    ASSERT_EQ(keyAs(withPassword(""), std::nullopt), store::RekeyOutcome::Status::Rekeyed);
    EXPECT_EQ(store::keyKindOf("URLDATA.TPS"), store::KeyKind::Owner);
    // expected() does not unlock anything, so equal records also prove that the file opens without
    // a password again.
    EXPECT_EQ(expected(), records);
    EXPECT_TRUE(recorded.presenter.shown().empty());
}

TEST_F(RekeyTest, aWrongPasswordOrAFileInUseChangesNothingOnDisk) {
    ASSERT_EQ(keyAs(withPassword("right"), "right"), store::RekeyOutcome::Status::Rekeyed);
    // The whole file is kept, so the comparison below notices a single changed byte.
    const auto before = contentsOf("URLDATA.TPS");
    {
        store::Store next(recorded.errors);
        EXPECT_FALSE(next.unlock("wrong"));
        EXPECT_TRUE(next.needsStartupPassword());
        // Opened without the password, the file reports what any unreadable file does.
        EXPECT_EQ(store::keyDataFileAsOptionsSay(next, withPassword(""), std::nullopt).status,
                  store::RekeyOutcome::Status::Failed);
    }
    EXPECT_EQ(contentsOf("URLDATA.TPS"), before);

    // Keying the file anew under another program's connection would leave that one on the old file.
    storeObject = std::make_unique<store::Store>(recorded.errors);
    // The new store starts out locked. It must be unlocked before the session below can open the
    // file under its password.
    ASSERT_TRUE(storeObject->unlock("right"));
    store::Session other(*storeObject);
    {
        // Ending the TableUse does not close the file: the session keeps its connection, and that
        // alone makes the change below report InUse. Only releaseFile lets it go, after which the
        // same call succeeds.
        store::TableUse use(other.locations());
        ASSERT_TRUE(other.locations().ensureOpen());
    }
    EXPECT_EQ(keyAs(withPassword(""), std::nullopt), store::RekeyOutcome::Status::InUse);
    EXPECT_EQ(store::keyKindOf("URLDATA.TPS"), store::KeyKind::Password);
    ASSERT_TRUE(other.releaseFile(store::StoreFile::Data));
    EXPECT_EQ(keyAs(withPassword(""), std::nullopt), store::RekeyOutcome::Status::Rekeyed);
}

// While the change waits for another session to let the file go, the folder stays open to others:
// that session's program may have to attach a file before it lets go.
TEST_F(RekeyTest, theFolderStaysOpenWhileTheChangeWaitsForTheFile) {
    store::Session holder(*storeObject);
    {
        store::TableUse use(holder.locations());
        ASSERT_TRUE(holder.locations().ensureOpen());
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool waited = false;
    store::RekeyHooks hooks;
    // The change waits on after the file is let go: a look that failed just before is followed by
    // another one.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Called on the keying thread each time it is about to wait on, hence the lock around the
    // flag. The time limit ends the wait if the file is never let go, so a failed check cannot
    // hang the test.
    hooks.keepWaiting = [&] {
        std::lock_guard lock(mutex);
        waited = true;
        changed.notify_all();
        return std::chrono::steady_clock::now() < giveUp;
    };
    // The task uses the hooks, the mutex and the condition variable by reference. They are
    // declared before the future, whose destructor waits for the task, so they outlive it even
    // when an ASSERT leaves the test early.
    std::future<store::RekeyOutcome::Status> keying = std::async(std::launch::async, [&] {
        return store::keyDataFileAsOptionsSay(*storeObject, withPassword("later"), "later", hooks).status;
    });
    {
        std::unique_lock lock(mutex);
        // From here on the change is known to be waiting, so the session opened next really meets
        // it in that state.
        changed.wait(lock, [&] { return waited; });
    }
    store::Session opening(*storeObject);
    {
        store::TableUse use(opening.locations());
        EXPECT_TRUE(opening.locations().ensureOpen());
    }
    // A wait of zero seconds only asks whether the task has ended. It must not have, since two
    // sessions now hold the file.
    EXPECT_EQ(keying.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the change went on under the holder's connection";
    // Both sessions have to let go; either one alone would keep the change waiting.
    ASSERT_TRUE(opening.releaseFile(store::StoreFile::Data));
    ASSERT_TRUE(holder.releaseFile(store::StoreFile::Data));
    EXPECT_EQ(keying.get(), store::RekeyOutcome::Status::Rekeyed);
    EXPECT_EQ(store::keyKindOf("URLDATA.TPS"), store::KeyKind::Password);
}

// Kills the program that keys the file anew before each of its writes in turn, SQLite's and its
// own steps alike: the file opens under the old key or the new one, and the next program that
// opens the folder finishes or forgets the change.
TEST_F(RekeyTest, aChangeKilledAtAnyStepLeavesTheFileReadableUnderTheOldKeyOrTheNew) {
    const auto records = expected();
    // Untouched copies for every round. The clearing loop below removes regular files only, so
    // this folder survives it.
    std::filesystem::create_directory("start");
    for (const char* name : {"URLDATA.TPS", "URL_C.TPS"}) {
        std::filesystem::copy_file(name, std::string("start/") + name);
    }
    const auto ownerKey = storeObject->dataKey();
    // One salt for all rounds, so the key worked out here is the one each child writes with, and
    // the parent can try it on whatever the child left.
    const auto salt = *store::newPasswordSalt();
    const auto newKey = store::passwordKey("the new one", salt);
    bool sawOld = false;
    bool sawNew = false;
    for (long n = 1;; ++n) {
        // Closes the store of the round before, so that no connection is left on the files about
        // to be deleted and replaced.
        storeObject.reset();
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            if (entry.is_regular_file()) {
                std::filesystem::remove(entry.path());
            }
        }
        for (const char* name : {"URLDATA.TPS", "URL_C.TPS"}) {
            std::filesystem::copy_file(std::string("start/") + name, name);
        }
        // The child dies before its write number n. If it gets through but the change does not
        // report Rekeyed, it leaves with code 3, so that a refused change is not taken for a
        // finished one.
        const auto outcome = runChild(n, [&] {
            store::RekeyHooks hooks;
            hooks.step = [](std::string_view) { killing::countStep(); };
            if (store::DataFileRekey("URLDATA.TPS", ownerKey, newKey).run(hooks).status !=
                store::RekeyOutcome::Status::Rekeyed) {
                ::_exit(3);
            }
        });
        ASSERT_NE(outcome, Outcome::Failed) << "write " << n;
        // Both keys are tried before a Store opens the folder, so this is the state the kill left
        // behind.
        const bool old = store::storedFormatOf("URLDATA.TPS", ownerKey) == store::StoredFormat::Current;
        const bool fresh = store::storedFormatOf("URLDATA.TPS", newKey) == store::StoredFormat::Current;
        // Exactly one key must fit: neither would mean lost data.
        ASSERT_TRUE(old != fresh) << "killed before write " << n;
        sawOld = sawOld || old;
        sawNew = sawNew || fresh;

        storeObject = std::make_unique<store::Store>(recorded.errors);
        (void)storeObject->bringToCurrentFormat("URLDATA.TPS");
        // A file still under the old key above may ask for the password here, if opening the
        // folder finished the change. A file already under the new key must always take it.
        if (fresh || storeObject->needsStartupPassword()) {
            ASSERT_TRUE(storeObject->unlock("the new one")) << "killed before write " << n;
        }
        EXPECT_EQ(locations(*storeObject), records) << "killed before write " << n;
        for (const char* leftover :
             {"URLDATA.TPS.rekey", "URLDATA.TPS.old-key", ".quorvane-rekey.URLDATA.TPS"}) {
            EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover << ", killed before write " << n;
        }
        // The child ended by itself, so n is one past its last write: with 30 writes, round 31
        // finishes and 30 is printed.
        if (outcome == Outcome::Finished) {
            std::cout << "the change wrote " << n - 1 << " times\n";
            break;
        }
        ASSERT_LT(n, 2000) << "the change never finished";
    }
    // Had the old key never fitted, no kill would have struck before the switch, and the rounds
    // would have proved little.
    EXPECT_TRUE(sawOld && sawNew);
}

} // namespace
} // namespace qv::test
