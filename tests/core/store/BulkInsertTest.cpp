/*
 * Checks that a bulk insert leaves the same table as adding the records one by one, although it
 * drops every key of Locations but the unique one while a large batch goes in. The keys go once
 * the batch is large enough, and they come back when the BulkInsert ends or the transaction
 * commits, whichever is first, or through a rollback. storedKeys, allOrders and integrity compare
 * the definitions, the reading order and the contents afterwards. The last fixture kills the
 * inserting process before one write after another and examines what is left in the files.
 */
#include "StoreFixture.h"

#include "shell/Text.h"
#include "store/BulkInsert.h"
#include "store/Sqlite.h"
#include "support/KillingFiles.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace qv::test {
namespace {

using store::LocationsKeys;
using store::StoreResult;

// Small enough that every batch below drops the keys.
constexpr std::int64_t SmallBatch = 10;
constexpr int BatchSize = 300;

// Numbers divisible by three get capitals and a path: host 3 ends in .Example/Page, host 4 in
// .example/.
std::string address(int i) {
    return "http://host" + std::to_string(i) + (i % 3 ? ".example/" : ".Example/Page");
}

// A batch with what the keys must get right: letter case, blank fields, ratings of both signs, ties,
// text beyond ASCII, and addresses that repeat an earlier one in other letter case.
store::LocationsRecord sample(int i) {
    store::LocationsRecord record;
    const char* const categories[] = {"Alpha", "ALPHA ", "beta", ""};
    const char* const descriptions[] = {"Cherry", "apple", "Banana", "", "cherry  ", "\xC3\x84pfel", "apple"};
    // Multiples of 41 have no address. 0 is one of them, so address(i - 1) is never asked for -1.
    // Other multiples of 29 repeat the address before them in capitals: sample(29) clashes with
    // sample(28).
    if (i % 41 != 0) {
        record.Location = i % 29 == 0 ? shell::toUpper(address(i - 1)) : address(i);
    }
    record.Description = descriptions[i % 7];
    record.Category = categories[i % 4];
    record.Rating = i % 9 - 4;
    record.Keyword = i % 5 ? "http" : "FTP";
    return record;
}

// Every key's order both ways, blank addresses shown by their description.
std::vector<std::vector<std::string>> allOrders(store::Session& session) {
    auto& locations = session.locations();
    store::TableUse use(locations);
    std::vector<std::vector<std::string>> orders;
    // Each key adds two orders, forward and then backward. With K_Location as 0, the forward order
    // of a key is at 2 * key, which a test below relies on.
    for (int key = LocationsKeys::K_Location; key <= LocationsKeys::K_Keyword; ++key) {
        for (const bool backward : {false, true}) {
            auto cursor = locations.read({.key = key, .backward = backward});
            auto& order = orders.emplace_back();
            store::LocationsRecord record;
            while (cursor.next(record)) {
                order.push_back(record.Location.empty() ? "(" + record.Description.str() + ")"
                                                        : record.Location.str());
            }
        }
    }
    return orders;
}

// The keys of Locations as the file holds them: name and definition.
std::vector<std::pair<std::string, std::string>> storedKeys(store::Session& session) {
    store::TableUse use(session.locations());
    EXPECT_TRUE(session.locations().ensureOpen());
    // Read within the session's own transaction, so keys it has dropped but not yet committed are
    // already absent. Sorting by name lets two lists be compared directly, and the sql text would
    // show a key built again with another definition.
    store::Statement query(session.connection(), "SELECT name, sql FROM " +
                                                     session.schemaOf(store::StoreFile::Data) +
                                                     ".sqlite_master WHERE type = 'index' AND tbl_name = "
                                                     "'Locations' ORDER BY name");
    std::vector<std::pair<std::string, std::string>> keys;
    while (query.step() == SQLITE_ROW) {
        keys.emplace_back(query.text(0), query.text(1));
    }
    return keys;
}

std::string integrity(store::Session& session) {
    // integrity_check also compares the indexes with the rows of the table, so a key that lacks an
    // entry shows up. A first row of "ok" means no problem was found; otherwise it names one.
    store::Statement check(session.connection(),
                           "PRAGMA " + session.schemaOf(store::StoreFile::Data) + ".integrity_check");
    return check.step() == SQLITE_ROW ? check.text(0) : "no answer";
}

class BulkInsertTest : public StoreFixture {
protected:
    // Blank is added as a category of its own, because sample leaves the category blank in every
    // fourth record.
    void SetUp() override {
        addCategory("Alpha");
        addCategory("beta");
        addCategory("");
        m_categories.emplace(session->categories());
        m_locations.emplace(session->locations());
        m_fragments.emplace(session->catHtml());
        // Files cannot be attached within a transaction: the category cascades need CatHTML too.
        ASSERT_TRUE(session->locations().ensureOpen() && session->catHtml().ensureOpen());
        m_allKeys = storedKeys(*session);
        ASSERT_EQ(m_allKeys.size(), 6u);
    }

    // Takes the records from `from` up to but not including `to` and keeps each result, duplicates
    // included, in that order.
    std::vector<StoreResult> insertBatch(store::Session& into, int from, int to) {
        std::vector<StoreResult> results;
        for (int i = from; i < to; ++i) {
            auto record = sample(i);
            results.push_back(into.locations().tryInsert(record));
        }
        return results;
    }

    std::vector<std::string> keyNames() {
        std::vector<std::string> names;
        for (const auto& [name, sql] : storedKeys(*session)) {
            names.push_back(name);
        }
        return names;
    }

    // Members of the derived class are destroyed before those of the base, so these uses end
    // before session does.
    std::optional<store::TableUse> m_categories;
    std::optional<store::TableUse> m_locations;
    std::optional<store::TableUse> m_fragments;
    std::vector<std::pair<std::string, std::string>> m_allKeys;
};

TEST_F(BulkInsertTest, keysReadAsIfTheRecordsHadBeenAddedOneByOne) {
    std::filesystem::create_directories("reference");
    store::Store referenceStore(recorded.errors, {.directory = "reference"});
    store::Session reference(referenceStore);
    for (const char* name : {"Alpha", "beta", ""}) {
        store::TableUse use(reference.categories());
        store::CategoriesRecord category;
        category.Category = name;
        ASSERT_EQ(reference.categories().insert(category), StoreResult::Ok);
    }
    store::TableUse useReference(reference.locations());
    // The reference goes in without a BulkInsert, so its keys are kept up record by record; the
    // bulk result has to equal it.
    const auto expected = insertBatch(reference, 0, BatchSize);

    std::vector<StoreResult> results;
    {
        store::BulkInsert bulk(session->locations(), SmallBatch);
        store::Transaction transaction(*session);
        results = insertBatch(*session, 0, BatchSize);
        ASSERT_TRUE(transaction.commit());
    }
    EXPECT_EQ(results, expected);
    // 29, 58 and so on up to 290 are the ten records that repeat the one before them; 0 is blank
    // and clashes with nothing.
    EXPECT_EQ(std::count(results.begin(), results.end(), StoreResult::Duplicate), 10);
    EXPECT_EQ(storedKeys(*session), m_allKeys);
    EXPECT_EQ(allOrders(*session), allOrders(reference));
    EXPECT_EQ(integrity(*session), "ok");
    EXPECT_TRUE(recorded.presenter.shown().empty());
}

TEST_F(BulkInsertTest, keysAreDroppedForALargeBatchAndBuiltWhenTheScopeEnds) {
    store::Transaction transaction(*session);
    {
        // Opened inside the transaction, so this scope ends first and the keys must be built by
        // its end and not by the commit. Nine records are one short of SmallBatch; the rest of the
        // batch passes it.
        store::BulkInsert bulk(session->locations(), SmallBatch);
        (void)insertBatch(*session, 0, SmallBatch - 1);
        EXPECT_EQ(storedKeys(*session), m_allKeys) << "a small batch keeps its keys";
        (void)insertBatch(*session, SmallBatch - 1, BatchSize);
        EXPECT_EQ(keyNames(), std::vector<std::string>{"Locations_K_Location"}) << "the unique key stays";
    }
    EXPECT_EQ(storedKeys(*session), m_allKeys);
    EXPECT_EQ(integrity(*session), "ok");
    ASSERT_TRUE(transaction.commit());
}

TEST_F(BulkInsertTest, batchesSmallNextToTheTableKeepTheKeys) {
    {
        store::BulkInsert bulk(session->locations(), SmallBatch);
        store::Transaction transaction(*session);
        (void)insertBatch(*session, 0, 100);
        ASSERT_TRUE(transaction.commit());
    }
    // Of the first 100 records 97 are stored, as 29, 58 and 87 are duplicates. The next 20 pass
    // SmallBatch but stay below a quarter of 97, about 24.
    store::BulkInsert bulk(session->locations(), SmallBatch);
    store::Transaction transaction(*session);
    (void)insertBatch(*session, 100, 120); // fewer than a quarter of the rows stored
    EXPECT_EQ(storedKeys(*session), m_allKeys);
    ASSERT_TRUE(transaction.commit());
}

TEST_F(BulkInsertTest, rollbackLeavesRowsAndKeysAsTheyWere) {
    {
        store::Transaction transaction(*session);
        (void)insertBatch(*session, 0, 50);
        ASSERT_TRUE(transaction.commit());
    }
    const auto before = allOrders(*session);
    {
        store::BulkInsert bulk(session->locations(), SmallBatch);
        store::Transaction transaction(*session);
        (void)insertBatch(*session, 50, BatchSize);
        // Makes sure the keys were really gone, or the checks after the block would say nothing
        // about the rollback. Locals are destroyed in reverse order, so the transaction rolls back
        // before bulk ends.
        ASSERT_EQ(keyNames().size(), 1u);
        // not committed
    }
    EXPECT_EQ(storedKeys(*session), m_allKeys);
    EXPECT_EQ(allOrders(*session), before);
    EXPECT_EQ(integrity(*session), "ok");
}

TEST_F(BulkInsertTest, rolledBackSavepointTakesItsDroppedKeysWithIt) {
    store::BulkInsert bulk(session->locations(), SmallBatch);
    store::Transaction outer(*session);
    (void)insertBatch(*session, 0, 5);
    {
        // A transaction inside another is a savepoint: its rollback undoes the dropping of the
        // keys along with its own rows.
        store::Transaction inner(*session);
        (void)insertBatch(*session, 5, 100);
        ASSERT_EQ(keyNames().size(), 1u);
    }
    EXPECT_EQ(storedKeys(*session), m_allKeys);
    {
        store::Transaction inner(*session);
        (void)insertBatch(*session, 100, BatchSize);
        ASSERT_TRUE(inner.commit());
    }
    EXPECT_EQ(keyNames().size(), 1u) << "keys dropped in a savepoint that was kept stay dropped";
    ASSERT_TRUE(outer.commit());
    EXPECT_EQ(storedKeys(*session), m_allKeys);
    EXPECT_EQ(integrity(*session), "ok");
    const auto orders = allOrders(*session);
    // Five rows from the outer part and 200 from the kept savepoint, less 116, 145 and so on up to
    // 290, make 198. Unlike the address key, this one also lists rows without an address.
    EXPECT_EQ(orders[2 * LocationsKeys::K_Category].size(), 5u + BatchSize - 100 - 7) << "seven duplicates";
}

TEST_F(BulkInsertTest, keysBuiltInASavepointThatIsRolledBackAreBuiltAgainAtCommit) {
    store::Transaction outer(*session);
    std::optional<store::BulkInsert> bulk(std::in_place, session->locations(), SmallBatch);
    (void)insertBatch(*session, 0, 100);
    ASSERT_EQ(keyNames().size(), 1u);
    {
        store::Transaction inner(*session);
        // Ending the scope builds the keys, but within the savepoint, whose rollback takes them
        // away again. With bulk already gone, it is left to the commit of outer to build them.
        bulk.reset();
        EXPECT_EQ(storedKeys(*session), m_allKeys);
    }
    EXPECT_EQ(keyNames().size(), 1u) << "the rollback dropped the keys again";
    ASSERT_TRUE(outer.commit());
    EXPECT_EQ(storedKeys(*session), m_allKeys);
    EXPECT_EQ(integrity(*session), "ok");
}

TEST_F(BulkInsertTest, duplicatesAndUnknownCategoriesAreStillRefused) {
    store::BulkInsert bulk(session->locations(), SmallBatch);
    store::Transaction transaction(*session);
    (void)insertBatch(*session, 1, 100);
    ASSERT_EQ(keyNames().size(), 1u);
    // Differs from the address of record 1 only in letter case and trailing blanks, which do not
    // count. A duplicate is told by the result alone, while the unknown category below also shows
    // a message.
    EXPECT_EQ(addLocation("HTTP://host1.EXAMPLE/  ", "beta"), StoreResult::Duplicate);
    EXPECT_TRUE(recorded.presenter.shown().empty());
    EXPECT_EQ(addLocation("http://new.example/", "Gamma"), StoreResult::Refused);
    EXPECT_EQ(captions(), std::vector<std::string>{"Field contents error"});
    ASSERT_TRUE(transaction.commit());
}

// The category check remembers what it found during a bulk insert; changes made in the same
// session must still count.
TEST_F(BulkInsertTest, categoryCheckSeesCategoryChangesOfTheSameSession) {
    struct Case {
        const char* name;
        // Returns void because ASSERT_EQ leaves the function with a plain return; a failure inside
        // ends only the change and not the test around it.
        std::function<void(store::Session&)> change;
        const char* refused;
        const char* accepted;
    };
    const std::vector<Case> cases = {
        {"deleted",
         [](store::Session& s) {
             store::CategoriesRecord key;
             key.Category = "alpha";
             store::CategoriesRecord found;
             ASSERT_EQ(s.categories().fetch(store::CategoriesKeys::K_Category, key, found), StoreResult::Ok);
             ASSERT_EQ(s.categories().remove(found), StoreResult::Ok);
         },
         "ALPHA", "beta"},
        {"renamed",
         [](store::Session& s) {
             store::CategoriesRecord key;
             key.Category = "Alpha";
             store::CategoriesRecord found;
             ASSERT_EQ(s.categories().fetch(store::CategoriesKeys::K_Category, key, found), StoreResult::Ok);
             found.Category = "Gamma";
             ASSERT_EQ(s.categories().update(found), StoreResult::Ok);
         },
         "alpha", "GAMMA"},
        {"added in a savepoint that was rolled back",
         [](store::Session& s) {
             store::Transaction savepoint(s);
             store::CategoriesRecord added;
             added.Category = "Alpha";
             ASSERT_EQ(s.categories().insert(added), StoreResult::Duplicate);
             added.Category = "Delta";
             ASSERT_EQ(s.categories().insert(added), StoreResult::Ok);
             // Using the category while it exists makes the check find it, so the rollback has a
             // remembered answer to make outdated.
             store::LocationsRecord location;
             location.Location = "http://delta.example/";
             location.Category = "delta";
             ASSERT_EQ(s.locations().tryInsert(location), StoreResult::Ok);
         },
         "Delta", "Alpha"},
    };
    int next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's transaction rolls back, so the next one starts from the same categories.
        store::BulkInsert bulk(session->locations(), SmallBatch);
        store::Transaction transaction(*session);
        // Has the check look up both categories before the change, so that an outdated answer
        // would show afterwards. A case tries at most five locations, which stays below
        // SmallBatch.
        for (const char* category : {"Alpha", "beta"}) {
            ASSERT_EQ(addLocation("http://seen" + std::to_string(next++) + ".example/", category),
                      StoreResult::Ok);
        }
        c.change(*session);
        EXPECT_EQ(addLocation("http://after" + std::to_string(next++) + ".example/", c.refused),
                  StoreResult::Refused);
        EXPECT_EQ(addLocation("http://after" + std::to_string(next++) + ".example/", c.accepted),
                  StoreResult::Ok);
    }
}

TEST_F(BulkInsertTest, otherSessionsSeeTheCommittedStateWhileTheBatchRuns) {
    {
        store::Transaction transaction(*session);
        (void)insertBatch(*session, 0, 50);
        ASSERT_TRUE(transaction.commit());
    }
    // Until the commit this second session must go on reading the state after the first 50
    // records, with all keys, although the writing session has just one key left.
    store::Session other(*storeObject);
    const auto before = allOrders(other);
    {
        store::BulkInsert bulk(session->locations(), SmallBatch);
        store::Transaction transaction(*session);
        (void)insertBatch(*session, 50, BatchSize);
        ASSERT_EQ(keyNames().size(), 1u);
        EXPECT_EQ(allOrders(other), before);
        EXPECT_EQ(storedKeys(other), m_allKeys);
        ASSERT_TRUE(transaction.commit());
    }
    EXPECT_EQ(allOrders(other), allOrders(*session));
    EXPECT_EQ(storedKeys(other), m_allKeys);
}

TEST_F(BulkInsertTest, writeAheadLogIsCutBackAfterABulkCommit) {
    {
        store::BulkInsert bulk(session->locations(), SmallBatch);
        store::Transaction transaction(*session);
        (void)insertBatch(*session, 0, BatchSize);
        ASSERT_TRUE(transaction.commit());
    }
    const auto log = storeObject->directory() / "URLDATA.TPS-wal";
    // The existence test comes first because file_size throws for a missing file. The log may be
    // gone or cut to zero bytes.
    EXPECT_TRUE(!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0);
}

// Killed before each of its writes in turn (the rows, the keys dropped, the cache written out before
// the keys are built again, the keys, the commit, the checkpoint), a bulk insert leaves the table as
// it was or with the whole batch, and every key holds every row of it.
class KilledBulkInsertTest : public StoreFixture {
protected:
    static constexpr int RowsBefore = 40;
    // More than SmallBatch and more than a quarter of the 40 rows before, so a run that gets far
    // enough does drop the keys.
    static constexpr int BatchRows = 100;
    const std::vector<std::string> files = {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS"};

    void SetUp() override {
        killing::install(0);
        for (const char* name : {"Alpha", "beta", ""}) {
            addCategory(name);
        }
        for (int i = 0; i < RowsBefore; ++i) {
            ASSERT_EQ(addLocation("http://before" + std::to_string(i) + ".example/", "Alpha"),
                      StoreResult::Ok);
        }
        // Closed before copying, so that this session no longer has the files open.
        session.reset();
        std::filesystem::create_directory("start");
        for (const auto& file : files) {
            if (std::filesystem::exists(file)) {
                std::filesystem::copy_file(file, "start/" + file);
            }
        }
    }

    void startOver() {
        session.reset();
        for (const auto& file : files) {
            // The -wal and -shm files of a killed run must go too, or SQLite could apply the old
            // log to the fresh copies.
            for (const char* suffix : {"", "-wal", "-shm"}) {
                std::filesystem::remove(file + suffix);
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator("start")) {
            std::filesystem::copy_file(entry.path(), entry.path().filename());
        }
    }

    // Runs in the child process. Failures leave through _exit(3), because a gtest failure recorded
    // in the child would not reach the parent's results.
    void bulkInsert() {
        store::Session writing(*storeObject);
        store::TableUse locations(writing.locations());
        store::TableUse fragments(writing.catHtml());
        if (!writing.locations().ensureOpen() || !writing.catHtml().ensureOpen()) {
            ::_exit(3);
        }
        store::BulkInsert bulk(writing.locations(), SmallBatch);
        store::Transaction transaction(writing);
        for (int i = 0; i < BatchRows; ++i) {
            auto record = sample(i);
            (void)writing.locations().tryInsert(record);
        }
        if (!transaction.commit()) {
            ::_exit(3);
        }
    }
};

TEST_F(KilledBulkInsertTest, leavesTheTableAsItWasOrWithTheWholeBatchInEveryKey) {
    std::set<std::int64_t> stored;
    // n is the write before which the child is killed. It rises until a child gets through the
    // whole batch, so the writes before that have each had their turn.
    for (long n = 1;; ++n) {
        startOver();
        const auto outcome = runChild(n, [this] { bulkInsert(); });
        ASSERT_NE(outcome, Outcome::Failed) << "write " << n;
        // Opening the files again lets SQLite recover from whatever the killed child left in the
        // log.
        session = std::make_unique<store::Session>(*storeObject);
        store::TableUse use(session->locations());
        stored.insert(session->locations().count({.key = LocationsKeys::K_Location}));
        ASSERT_EQ(integrity(*session), "ok") << "killed before write " << n;
        ASSERT_EQ(storedKeys(*session).size(), 6u) << "killed before write " << n;
        if (outcome == Outcome::Finished) {
            break;
        }
        ASSERT_LT(n, 5000) << "the batch never finished";
    }
    // Counted in the key of the addresses: the rows before, or those with the batch (less its
    // duplicates and the rows without an address, which that key leaves out); nothing in between.
    EXPECT_EQ(stored.size(), 2u);
    // A std::set is ordered, so its first value is the smaller count, 40. The other is 134: of the
    // 100 records 29, 58 and 87 are duplicates, and 0, 41 and 82 have no address.
    EXPECT_EQ(*stored.begin(), RowsBefore);
}

} // namespace
} // namespace qv::test
