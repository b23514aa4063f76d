/*
 * Checks that a cursor over the locations yields the key's order with whole records, even when a
 * small memory budget splits the read into many windows. The fixture fills the table in one
 * transaction, and a plain listing of ids followed by a fetch of each record gives the result that
 * cursors are compared with. The later tests keep a cursor open part way while records change or
 * other cursors run beside it, so the order of opening, first next() and writing matters there.
 */
#include "StoreFixture.h"

#include "store/BulkInsert.h"

#include <string>
#include <vector>

namespace qv::test {
namespace {

using store::LocationsKeys;
using store::LocationsRecord;
using store::ReadRequest;
using store::StoreResult;

// Reads are served in windows held in a memory budget; a tiny budget makes every read take many
// windows, some of them cut short by rows larger than the estimate.
class OrderedReadTest : public StoreFixture {
protected:
    // Has to stay a multiple of 40 for the count of rare records to come out, and share no factor
    // with 7919 so that the addresses stay distinct.
    static constexpr int Rows = 400;
    // Two of the 900-character comments alone take 1800 of it, so the 400 rows cannot fit in one
    // window.
    static constexpr std::size_t TinyBudget = 2000;

    // The categories come first because a location naming an unknown category is refused.
    void SetUp() override {
        addCategory("Even");
        addCategory("Odd");
        addCategory("Rare");
        auto& locations = session->locations();
        store::TableUse use(locations);
        store::Transaction transaction(*session);
        for (int i = 0; i < Rows; ++i) {
            LocationsRecord record;
            // 7919 leaves 319 modulo 400, so the addresses are a shuffle of 0 to 399 without
            // repeats: i = 1 gives site319, i = 2 gives site238. Address order therefore differs
            // from insertion order.
            record.Location = "http://site" + std::to_string((i * 7919) % Rows) + ".example/";
            // Only 97 descriptions serve 400 rows, so equal keys are common: i = 0 and i = 97 both
            // give "page 0".
            record.Description = "page " + std::to_string((i * 31) % 97);
            // One location in 40 is "Rare": a range over it is sparse among the ids.
            record.Category = i % 40 == 0 ? "Rare" : (i % 2 ? "Odd" : "Even");
            // Runs from -5 to 5; the condition "T.Rating > 2" below keeps the rows where i % 11 is
            // 8, 9 or 10.
            record.Rating = i % 11 - 5;
            record.Comments = std::string(static_cast<std::size_t>(i % 9 == 0 ? 900 : 3), 'c');
            ASSERT_EQ(locations.insert(record), StoreResult::Ok);
        }
        ASSERT_TRUE(transaction.commit());
    }

    // The two lists grow together, so ids[n] and texts[n] describe the same record. The texts
    // reveal a record that has the right id but old or incomplete contents.
    struct Seen {
        std::vector<std::int64_t> ids;
        std::vector<std::string> texts; // address, comments and rating of each record

        void add(const LocationsRecord& record) {
            ids.push_back(record.identity.rowId);
            texts.push_back(record.Location.str() + "|" + record.Comments.str() + "|" +
                            std::to_string(record.Rating));
        }
        // Appends to what is already held, so a test may take the first record itself and drain
        // the rest here. NotFound is the result of a read that simply reached its end; another
        // result means it stopped early.
        void readRest(store::Cursor<LocationsRecord>& cursor) {
            LocationsRecord record;
            while (cursor.next(record)) {
                add(record);
            }
            EXPECT_EQ(cursor.result(), StoreResult::NotFound);
        }
    };

    // The request is a copy, so setting the budget leaves the caller's unchanged, but its from and
    // range pointers still refer to the caller's records.
    Seen readAll(ReadRequest<LocationsRecord> request, std::size_t budget) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        request.memoryBudget = budget;
        auto cursor = locations.read(request);
        Seen seen;
        seen.readRest(cursor);
        return seen;
    }

    // What a read must yield: the key's order, with each record as fetched on its own.
    Seen expected(const ReadRequest<LocationsRecord>& request) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        Seen seen;
        for (const auto id : locations.orderedIds(request)) {
            LocationsRecord record;
            // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
            EXPECT_EQ(locations.fetchById(id, record), StoreResult::Ok);
            seen.add(record);
        }
        return seen;
    }
};

TEST_F(OrderedReadTest, everyReadYieldsTheKeyOrderWithWholeRecordsWhateverTheBudget) {
    // The cases hold pointers to these two records, so both must outlive the list.
    LocationsRecord rare;
    rare.Category = "Rare";
    LocationsRecord from;
    from.Category = "Odd";
    from.Description = "page 50";
    struct Case {
        const char* name;
        ReadRequest<LocationsRecord> request;
    };
    const std::vector<Case> cases = {
        {"location", {.key = LocationsKeys::K_Location}},
        {"description backward", {.key = LocationsKeys::K_Description, .backward = true}},
        {"rating", {.key = LocationsKeys::K_Rating}},
        {"category from a position", {.key = LocationsKeys::K_Category, .from = &from}},
        {"sparse category range", {.key = LocationsKeys::K_Category, .range = &rare, .rangeComponents = 1}},
        {"condition",
         {.key = LocationsKeys::K_Keyword, .where = "T.Rating > ?", .parameters = {std::int64_t{2}}}},
    };
    for (const auto& c : cases) {
        const auto wanted = expected(c.request);
        // Two empty results would compare equal and prove nothing.
        ASSERT_FALSE(wanted.ids.empty()) << c.name;
        for (const auto budget : {TinyBudget, store::OrderedRows::DefaultMemoryBudget}) {
            const auto seen = readAll(c.request, budget);
            EXPECT_EQ(seen.ids, wanted.ids) << c.name << ", budget " << budget;
            EXPECT_EQ(seen.texts, wanted.texts) << c.name << ", budget " << budget;
        }
    }
    // Checks the reference itself, since a range ignored by both ways of reading would go
    // unnoticed above: 400 / 40 gives 10 records.
    EXPECT_EQ(expected({.key = LocationsKeys::K_Category, .range = &rare, .rangeComponents = 1}).ids.size(),
              static_cast<std::size_t>(Rows / 40));
}

TEST_F(OrderedReadTest, aReadKeepsItsSnapshotWhileOthersWrite) {
    const auto before = expected({.key = LocationsKeys::K_Location});
    auto& locations = session->locations();
    store::TableUse use(locations);
    auto cursor = locations.read({.key = LocationsKeys::K_Location, .memoryBudget = TinyBudget});
    LocationsRecord record;
    ASSERT_TRUE(cursor.next(record)); // the read is under way

    store::Session other(*storeObject);
    auto& theirs = other.locations();
    store::TableUse theirUse(theirs);
    LocationsRecord changed;
    // The last record in key order lies in a window the cursor has not reached, so a read without
    // a snapshot would show the new comment.
    ASSERT_EQ(theirs.fetchById(before.ids.back(), changed), StoreResult::Ok);
    changed.Comments = "changed meanwhile";
    ASSERT_EQ(theirs.update(changed), StoreResult::Ok);
    LocationsRecord gone;
    ASSERT_EQ(theirs.fetchById(before.ids[before.ids.size() / 2], gone), StoreResult::Ok);
    ASSERT_EQ(theirs.remove(gone), StoreResult::Ok);
    LocationsRecord added;
    added.Location = "http://added.example/";
    added.Category = "Odd";
    ASSERT_EQ(theirs.insert(added), StoreResult::Ok);

    // The record taken before the writes goes in first, so the lists line up with the full
    // reference.
    Seen seen;
    seen.add(record);
    seen.readRest(cursor);
    EXPECT_EQ(seen.ids, before.ids);
    EXPECT_EQ(seen.texts, before.texts);
}

TEST_F(OrderedReadTest, recordsTheReaderItselfDeletesMeanwhileAreLeftOut) {
    const auto before = expected({.key = LocationsKeys::K_Description});
    auto& locations = session->locations();
    store::TableUse use(locations);
    // The tiny budget keeps the last record out of the first window, so it is deleted before the
    // cursor gets to it.
    auto cursor = locations.read({.key = LocationsKeys::K_Description, .memoryBudget = TinyBudget});
    Seen seen;
    LocationsRecord record;
    ASSERT_TRUE(cursor.next(record));
    seen.add(record);
    LocationsRecord last;
    ASSERT_EQ(locations.fetchById(before.ids.back(), last), StoreResult::Ok);
    ASSERT_EQ(locations.remove(last), StoreResult::Ok);
    seen.readRest(cursor);
    auto wanted = before.ids;
    wanted.pop_back();
    EXPECT_EQ(seen.ids, wanted);
}

TEST_F(OrderedReadTest, aReadOfManyWindowsLendsTheCacheUntilTheLastOneEnds) {
    auto& locations = session->locations();
    store::TableUse use(locations);
    // Asks the session's own connection, as the setting belongs to a connection and not to the
    // file.
    const auto cacheSize = [this] {
        store::Statement statement(session->connection(), "PRAGMA data.cache_size");
        return statement.step() == SQLITE_ROW ? statement.integer(0) : 0;
    };
    const auto normal = cacheSize();
    LocationsRecord record;
    {
        auto small = locations.read({.key = LocationsKeys::K_Location});
        ASSERT_TRUE(small.next(record));
        EXPECT_EQ(cacheSize(), normal) << "a read of one window keeps the cache";
        auto outer = locations.read({.key = LocationsKeys::K_Location, .memoryBudget = TinyBudget});
        ASSERT_TRUE(outer.next(record));
        const auto lent = cacheSize();
        EXPECT_NE(lent, normal);
        {
            // Ends after one record, by leaving its scope and not by reaching the end of its rows.
            auto inner = locations.read({.key = LocationsKeys::K_Rating, .memoryBudget = TinyBudget});
            ASSERT_TRUE(inner.next(record));
        }
        EXPECT_EQ(cacheSize(), lent) << "the outer read still runs";
    }
    // Both cursors with the tiny budget are gone by now, so the size must be back to where it
    // started.
    EXPECT_EQ(cacheSize(), normal);
}

} // namespace
} // namespace qv::test
