/*
 * Kills a child process before one of its writes while it renames or deletes a category, and
 * checks that the next session finds categories, locations and fragments all in the old state or
 * all in the new. SetUp builds the files once and keeps copies in "start", from which every run
 * begins. killAtEveryWrite repeats three steps with a rising write number: startOver,
 * changeInChild, stateAfterwards. The last test also kills the process that finishes an
 * interrupted rename.
 */
#include "StoreFixture.h"
#include "support/KillingFiles.h"

#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace qv::test {
namespace {

// Used both to fill the files and to build the expected state texts, so the two stay in step.
constexpr int BigLocations = 60;
// Drives both the saving and the restoring. A store file left out of it would carry changes from
// one run into the next.
const std::vector<std::string> storeFiles = {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS"};

// A category "Big" with locations and fragments beside "Other", kept as files to start every run from.
class CrashingCascadeTest : public StoreFixture {
protected:
    void SetUp() override {
        killing::install(0);
        addCategory("Big");
        addCategory("Other");
        for (int i = 0; i < BigLocations; ++i) {
            ASSERT_EQ(addLocation("http://big.example/" + std::to_string(i), "Big", std::string(100, 'd')),
                      store::StoreResult::Ok);
        }
        ASSERT_EQ(addLocation("http://other.example/", "Other"), store::StoreResult::Ok);
        {
            auto& fragments = session->catHtml();
            store::TableUse use(fragments);
            // These two fragments are the "/2" in the state texts that stateAfterwards expects.
            for (const char* type : {"Before Category", "After Category"}) {
                store::CatHtmlRecord fragment;
                fragment.Category = "Big";
                fragment.TypeOfHTML = type;
                ASSERT_EQ(fragments.insert(fragment), store::StoreResult::Ok);
            }
        }
        // Closed before copying, so that what was written is in the three files themselves: a -wal
        // file beside them would not be copied.
        session.reset();
        std::filesystem::create_directory("start");
        for (const auto& file : storeFiles) {
            std::filesystem::copy_file(file, "start/" + file);
        }
    }

    void startOver() {
        session.reset();
        for (const auto& file : storeFiles) {
            // A killed child can leave its -wal and -shm files behind, and SQLite could apply such
            // a log to the restored file. Removing a file that is not there is no error, while
            // copy_file does fail when its target exists.
            for (const char* suffix : {"", "-wal", "-shm"}) {
                std::filesystem::remove(file + suffix);
            }
            std::filesystem::copy_file("start/" + file, file);
        }
    }

    // The records of `table` whose category is `name`.
    template <class R>
    static std::int64_t recordsOf(store::Table<R>& table, int key, const std::string& name) {
        store::TableUse use(table);
        R range;
        range.Category = name;
        return table.count({.key = key, .range = &range, .rangeComponents = 1});
    }
    std::int64_t categoriesNamed(const std::string& name) {
        return recordsOf(session->categories(), store::CategoriesKeys::K_Category, name);
    }
    std::int64_t locationsIn(const std::string& name) {
        return recordsOf(session->locations(), store::LocationsKeys::K_Category, name);
    }
    std::int64_t fragmentsOf(const std::string& name) {
        return recordsOf(session->catHtml(), store::CatHtmlKeys::KeyCategoryHTML, name);
    }

    // Makes `change` in a session of a child process that is killed before its n-th write.
    Outcome changeInChild(long n, const std::function<void(store::Session&)>& change) {
        // The child opens a session of its own. The callers have reset the parent's session by
        // now, so none is open in both processes.
        return runChild(n, [&] {
            store::Session childSession(*storeObject);
            change(childSession);
        });
    }

    // "old", "new" or what the files hold when they agree on neither, as seen by the next program.
    std::string stateAfterwards(const std::string& newName) {
        session = std::make_unique<store::Session>(*storeObject);
        // Reads as categories/locations/fragments under the old name, then the same under the new
        // one. An untouched store gives "1/60/2 0/0/0" and a finished rename "0/0/0 1/60/2".
        const auto state = std::to_string(categoriesNamed("Big")) + "/" + std::to_string(locationsIn("Big")) +
                           "/" + std::to_string(fragmentsOf("Big")) + " " +
                           std::to_string(categoriesNamed(newName)) + "/" +
                           std::to_string(locationsIn(newName)) + "/" + std::to_string(fragmentsOf(newName));
        const std::string old = "1/" + std::to_string(BigLocations) + "/2 0/0/0";
        // An empty newName stands for a deletion, after which nothing may be left to count under
        // either name.
        const std::string changed =
            newName.empty() ? "0/0/0 0/0/0" : "0/0/0 1/" + std::to_string(BigLocations) + "/2";
        EXPECT_EQ(locationsIn("Other"), 1);
        // A mixed state is returned as its counts, which then appear in the caller's failure
        // message.
        return state == old ? "old" : state == changed ? "new" : state;
    }

    // Kills the child before each of its writes in turn, until it gets through; every time, the next
    // program to open the files finds the old or the new state in all of them.
    void killAtEveryWrite(const std::function<void(store::Session&)>& change, const std::string& newName) {
        bool sawOld = false;
        bool sawNew = false;
        // Run n lets n - 1 writes through. If the change takes 12 writes, runs 1 to 12 are killed
        // and run 13 finishes, so n - 1 is the number of writes.
        for (long n = 1;; ++n) {
            startOver();
            const auto outcome = changeInChild(n, change);
            ASSERT_NE(outcome, Outcome::Failed) << "write " << n;
            const auto state = stateAfterwards(newName);
            ASSERT_TRUE(state == "old" || state == "new") << "killed before write " << n << ": " << state;
            sawOld = sawOld || state == "old";
            sawNew = sawNew || state == "new";
            if (outcome == Outcome::Finished) {
                EXPECT_EQ(state, "new");
                std::cout << "the change wrote " << n - 1 << " times\n";
                break;
            }
            ASSERT_LT(n, 5000) << "the change never finished";
        }
        // Seeing just one of the states would mean that the kills never fell on both sides of the
        // point where the change takes hold.
        EXPECT_TRUE(sawOld && sawNew);
    }
};

// Runs in the child, where a failed expectation would not reach the parent's test. The exit code
// carries the failure instead: 3 when the category cannot be fetched, 4 in the callers when the
// change is refused.
store::CategoriesRecord categoryNamed(store::Session& session, const std::string& name) {
    auto& categories = session.categories();
    store::TableUse use(categories);
    store::CategoriesRecord wanted;
    wanted.Category = name;
    store::CategoriesRecord record;
    if (categories.fetch(store::CategoriesKeys::K_Category, wanted, record) != store::StoreResult::Ok) {
        ::_exit(3);
    }
    return record;
}

void renameBig(store::Session& session) {
    auto record = categoryNamed(session, "Big");
    // Has to be the name that the tests pass on to stateAfterwards, or the renamed records would
    // not be counted.
    record.Category = "Big2";
    store::TableUse use(session.categories());
    if (session.categories().update(record) != store::StoreResult::Ok) {
        ::_exit(4);
    }
}

void deleteBig(store::Session& session) {
    store::TableUse use(session.categories());
    if (session.categories().remove(categoryNamed(session, "Big")) != store::StoreResult::Ok) {
        ::_exit(4);
    }
}

TEST_F(CrashingCascadeTest, renameKilledAtAnyWriteLeavesTheOldOrTheNewNameEverywhere) {
    killAtEveryWrite(renameBig, "Big2");
}

TEST_F(CrashingCascadeTest, deleteKilledAtAnyWriteLeavesAllOrNothingOfTheCategory) {
    killAtEveryWrite(deleteBig, "");
}

// The program that carries an interrupted cascade on may itself be killed at any write.
TEST_F(CrashingCascadeTest, carryingOnKilledAtAnyWriteStillEndsInTheNewState) {
    // The first kill after which the next program finds the new name: the category is renamed, its
    // fragments and locations not yet.
    long firstNew = 0;
    for (long n = 1; firstNew == 0; ++n) {
        startOver();
        // Also ends the search: once n is past the last write the child finishes, and the
        // assertion stops the test.
        ASSERT_EQ(changeInChild(n, renameBig), Outcome::Killed);
        session.reset();
        sqlite3* raw = nullptr;
        // Read with plain SQLite, since a store session would finish the cascade on opening and
        // hide the halfway state.
        ASSERT_EQ(sqlite3_open("URL_C.TPS", &raw), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, "SELECT count(*) FROM Categories WHERE Category = 'Big2'", -1, &statement,
                           nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 1) {
            firstNew = n;
        }
        sqlite3_finalize(statement);
        sqlite3_close(raw);
    }
    for (long n = 1;; ++n) {
        startOver();
        // Brings back the halfway state found above. This relies on the rename making its writes
        // in the same order in each run.
        ASSERT_EQ(changeInChild(firstNew, renameBig), Outcome::Killed);
        // This child does no more than open the locations, so the writes counted by n are those of
        // the carrying on.
        const auto outcome = changeInChild(n, [](store::Session& next) {
            store::TableUse use(next.locations());
            (void)next.locations().ensureOpen();
        });
        ASSERT_NE(outcome, Outcome::Failed);
        // The old state is no longer allowed here, because the category already had its new name
        // when this child started.
        EXPECT_EQ(stateAfterwards("Big2"), "new") << "carrying on killed before write " << n;
        if (outcome == Outcome::Finished) {
            break;
        }
        ASSERT_LT(n, 5000);
    }
}

} // namespace
} // namespace qv::test
