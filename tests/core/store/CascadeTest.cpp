/*
 * Renames and deletes a category through the categories table and checks that the locations and
 * HTML fragments filed under its name follow it. SetUp fills the store through the fixture's
 * session, and the tests then count records by category through helpers that each take their own
 * TableUse. One test plants a half-done rename with plain SQLite between two sessions and lets the
 * next open finish it. The last two make the rename fail, once inside the cascade and once at the
 * start of its transaction, and check that the old name keeps its records.
 */
#include "StoreFixture.h"

#include "shell/Text.h"
#include "store/Sqlite.h"

#include <chrono>

namespace qv::test {
namespace {

using store::LocationsKeys;
using store::StoreResult;

class CascadeTest : public StoreFixture {
protected:
    void SetUp() override {
        addCategory("Travel");
        addCategory("Other");
        for (int i = 0; i < 100; ++i) {
            // Odd numbers are filed under "travel" and even ones under "Travel", 50 each, so a
            // count of 100 shows that both spellings are taken as one category.
            ASSERT_EQ(addLocation("http://travel.example/" + std::to_string(i), i % 2 ? "travel" : "Travel"),
                      StoreResult::Ok);
        }
        ASSERT_EQ(addLocation("http://other.example/", "Other"), StoreResult::Ok);
        auto& fragments = session->catHtml();
        store::TableUse use(fragments);
        // One fragment per type. The tests expect 5 of them, so a change to the list of types
        // changes their counts too.
        for (const auto& type : store::fragmentTypes()) {
            store::CatHtmlRecord fragment;
            fragment.Category = "Travel";
            fragment.TypeOfHTML = type;
            fragment.HTMLtoAdd = "<p>" + type + "</p>";
            ASSERT_EQ(fragments.insert(fragment), StoreResult::Ok);
        }
    }

    // Returns the record as stored, ready to be changed and handed to update or remove. ASSERT_EQ
    // works only in functions that return void, so a failed fetch is noted here and the test
    // carries on.
    store::CategoriesRecord category(const std::string& name) {
        auto& categories = session->categories();
        store::TableUse use(categories);
        store::CategoriesRecord wanted;
        wanted.Category = name;
        store::CategoriesRecord record;
        EXPECT_EQ(categories.fetch(store::CategoriesKeys::K_Category, wanted, record), StoreResult::Ok);
        return record;
    }

    std::int64_t locationsIn(const std::string& name) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        store::LocationsRecord range;
        range.Category = name;
        return locations.count({.key = LocationsKeys::K_Category, .range = &range, .rangeComponents = 1});
    }

    std::int64_t fragmentsOf(const std::string& name) {
        auto& fragments = session->catHtml();
        store::TableUse use(fragments);
        store::CatHtmlRecord range;
        range.Category = name;
        // With one range component just the category is compared, so fragments of different types
        // are counted together.
        return fragments.count(
            {.key = store::CatHtmlKeys::KeyCategoryHTML, .range = &range, .rangeComponents = 1});
    }
};

TEST_F(CascadeTest, renameCarriesLocationsAndFragmentsAlong) {
    auto record = category("Travel");
    record.Category = "Journeys";
    auto& categories = session->categories();
    store::TableUse use(categories);
    ASSERT_EQ(categories.update(record), StoreResult::Ok);
    EXPECT_EQ(locationsIn("Travel"), 0);
    EXPECT_EQ(locationsIn("Journeys"), 100);
    EXPECT_EQ(fragmentsOf("Journeys"), 5);
    EXPECT_EQ(locationsIn("Other"), 1);

    auto& locations = session->locations();
    store::TableUse useLocations(locations);
    store::LocationsRecord key;
    // Number 1 is odd, so this location was stored under "travel" in lower case.
    key.Location = "http://travel.example/1";
    store::LocationsRecord moved;
    ASSERT_EQ(locations.fetch(LocationsKeys::K_Location, key, moved), StoreResult::Ok);
    EXPECT_EQ(moved.Category.str(), "Journeys") << "the stored name is the new one, also where case differed";
}

// A program that stopped after renaming the category left its cascade recorded: the next one to
// open the files finishes it before anything reads the locations, and the record goes.
TEST_F(CascadeTest, aRecordedCascadeIsFinishedAtOpen) {
    // The session is closed first, so that the reopen below is a fresh start that has to find the
    // recorded cascade.
    session.reset();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open("URL_C.TPS", &raw), SQLITE_OK);
    const std::string oldKey = shell::keyText("Travel");
    const std::string newKey = shell::keyText("Journeys");
    // The store is bypassed, so the statement has to set the name and its key together. The
    // inserted row describes the rename whose locations and fragments are still to be moved.
    const std::string sql = "UPDATE Categories SET Category = 'Journeys', Category_key = '" + newKey +
                            "' WHERE Category_key = '" + oldKey +
                            "'; INSERT INTO qv_cascade (Kind, OldKey, NewName, NewKey) VALUES ('rename', '" +
                            oldKey + "', 'Journeys', '" + newKey + "');";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);

    reopen();
    EXPECT_EQ(locationsIn("Journeys"), 100);
    EXPECT_EQ(locationsIn("Travel"), 0);
    EXPECT_EQ(fragmentsOf("Journeys"), 5);
    EXPECT_EQ(fragmentsOf("Travel"), 0);
    session.reset();
    ASSERT_EQ(sqlite3_open("URL_C.TPS", &raw), SQLITE_OK);
    sqlite3_stmt* left = nullptr;
    // A count without grouping gives one row even for an empty table, so a step that returns no
    // row is an error and not a zero.
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM qv_cascade", -1, &left, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(left), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(left, 0), 0);
    sqlite3_finalize(left);
    sqlite3_close(raw);
    EXPECT_TRUE(captions().empty());
}

TEST_F(CascadeTest, deleteRemovesLocationsAndFragments) {
    auto& categories = session->categories();
    store::TableUse use(categories);
    // The name in capitals finds the record stored as "Travel", because the lookup goes by the key
    // and not by the spelling.
    ASSERT_EQ(categories.remove(category("TRAVEL")), StoreResult::Ok);
    EXPECT_EQ(locationsIn("Travel"), 0);
    EXPECT_EQ(fragmentsOf("Travel"), 0);
    EXPECT_EQ(locationsIn("Other"), 1);
    // No range is given, so the whole table is counted: of Travel and Other, one is left.
    EXPECT_EQ(categories.count({.key = store::CategoriesKeys::K_Category}), 1);
}

TEST_F(CascadeTest, failureInsideTheCascadeRollsEverythingBack) {
    // A fragment left behind for a category that no longer exists blocks renaming onto that name.
    {
        auto& fragments = session->catHtml();
        store::TableUse use(fragments);
        store::CatHtmlRecord orphan;
        orphan.Category = "Gone";
        orphan.TypeOfHTML = "After Category";
        ASSERT_EQ(fragments.insert(orphan), StoreResult::Ok);
    }
    auto record = category("Travel");
    record.Category = "Gone";
    auto& categories = session->categories();
    store::TableUse use(categories);
    EXPECT_EQ(categories.update(record), StoreResult::Error);
    EXPECT_EQ(captions().back(), "Record was not updated");
    // The category was to be renamed along with its fragments, so its own record has to be back
    // under the old name as well.
    EXPECT_EQ(category("Travel").Category.str(), "Travel");
    EXPECT_EQ(locationsIn("Travel"), 100);
    EXPECT_EQ(locationsIn("Gone"), 0);
    EXPECT_EQ(fragmentsOf("Travel"), 5);
}

TEST_F(CascadeTest, transactionThatCannotBeFramedChangesNothing) {
    // A second session on the same store holds a transaction open, so the rename cannot start its
    // own.
    store::Session blocker(*storeObject);
    store::TableUse blockLocations(blocker.locations());
    ASSERT_TRUE(blocker.begin());
    auto record = category("Travel");
    record.Category = "Journeys";
    auto& categories = session->categories();
    store::TableUse use(categories);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(categories.update(record), StoreResult::Error);
    // The rename has to give up within a bounded time instead of waiting for as long as the other
    // session holds on.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    blocker.rollback();
    ASSERT_FALSE(recorded.presenter.shown().empty());
    EXPECT_EQ(recorded.presenter.shown().back().caption, "Transaction cancelled");
    EXPECT_EQ(locationsIn("Travel"), 100);
}

} // namespace
} // namespace qv::test
