/*
 * Checks the full-text search over locations, from the words a user types to the records found.
 * matchExpression turns the words into a query, matchingIds runs it, and found() fetches each
 * record so that the tests can compare addresses. Other tests write through the tables, by single
 * writes, bulk insert, category rename and removal, and ask after them whether the index still
 * agrees with the stored records. The last one removes the index from a file and expects it back
 * at the next opening.
 */
#include "store/SearchIndex.h"
#include "StoreFixture.h"
#include "store/BulkInsert.h"
#include "store/CategoryCascade.h"
#include "store/RecordLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::test {
namespace {

using store::LocationsRecord;
using store::SearchIndex;
using store::StoreResult;

// Both categories exist before a test starts: "News" is what add() falls back on, and "Recipes" is
// the one that gets renamed and removed.
class SearchIndexTest : public StoreFixture {
protected:
    SearchIndexTest() {
        addCategory("News");
        addCategory("Recipes");
    }

    // Takes a copy, so the caller's record does not receive the new row's identity. Use the
    // returned row id to fetch the record again.
    std::int64_t add(LocationsRecord record) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        if (record.Category.empty()) {
            record.Category = "News";
        }
        EXPECT_EQ(locations.insert(record), StoreResult::Ok);
        return record.identity.rowId;
    }

    // The addresses of the locations found for the words typed, in address order.
    std::vector<std::string> found(const std::string& words) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        // The search runs on the session's connection, so the data file has to be open before it;
        // the search calls do not go through the table.
        EXPECT_TRUE(locations.ensureOpen());
        std::vector<std::string> addresses;
        for (const auto id :
             SearchIndex::matchingIds(*session, SearchIndex::matchExpression(*session, words))) {
            LocationsRecord record;
            // An id that the index still holds for a removed record fails here, so stale entries
            // are noticed too.
            EXPECT_EQ(locations.fetchById(id, record), StoreResult::Ok);
            addresses.push_back(record.Location.str());
        }
        // Sorted so that the expected lists do not depend on the order in which the index returns
        // its matches.
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }

    // Whether the index holds exactly the words of the stored locations: a word taken out that was
    // never put in, or one left behind, fails the check.
    bool indexMatchesLocations() {
        // With rank 1 the FTS5 check also compares the index with the content table; without it,
        // only the index's own structure would be checked. A mismatch comes back as an error code.
        // The data file must already be open on this connection, which an earlier found() or table
        // use sees to.
        return store::execute(session->connection(),
                              "INSERT INTO data.Locations_search (Locations_search, rank) "
                              "VALUES ('integrity-check', 1)") == SQLITE_OK;
    }
};

// The typed words are split and folded as the fields are, each quoted: no text is taken for an
// operator of the index's queries.
TEST_F(SearchIndexTest, TypedWordsBecomeWordStartsThatMustAllMatch) {
    // In an FTS5 query a quoted word with a star matches word starts, and words side by side must
    // all match. A repeated word is written once: "snake_case kebab-case" splits into snake, case,
    // kebab and case, and the second case is dropped. Likewise the two spellings of Café, one with
    // a single accented letter and one with a combining accent, fold to one "cafe". The literal
    // for BÜCHER is in two pieces because the C that follows would otherwise be read as part of
    // the hex escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Foo bar", R"("foo"* "bar"*)"},
        {"   ", ""},
        {"example.org/path?x=1", R"("example"* "org"* "path"* "x"* "1"*)"},
        {"OR AND NOT NEAR", R"("or"* "and"* "not"* "near"*)"},
        {"\"quoted\" (paren) -minus a*b ^c {col}:x",
         R"("quoted"* "paren"* "minus"* "a"* "b"* "c"* "col"* "x"*)"},
        {"B\xC3\x9C"
         "CHER Caf\xC3\xA9 Cafe\xCC\x81",
         R"("bucher"* "cafe"*)"},
        {"snake_case kebab-case", R"("snake"* "case"* "kebab"*)"},
        // Devanagari: the vowel signs are marks within the word.
        {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80",
         "\"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80\"*"},
    };
    for (const auto& [words, expression] : cases) {
        EXPECT_EQ(SearchIndex::matchExpression(*session, words), expression) << words;
    }
}

TEST_F(SearchIndexTest, EveryWordMatchesTheStartOfAWordOfAnySearchedField) {
    // Nearly every field has a word of its own, so a field missing from the index fails a case of
    // its own. The user name and password are filled in to show that they cannot be searched.
    LocationsRecord full;
    full.Location = "https://www.example.org/kitchen_tools/knife-sharpening?page=2";
    full.Description = "Caf\xC3\xA9 Reviews";
    full.Category = "Recipes";
    full.Keyword = "https";
    full.SiteInfo = "Long notes about espresso";
    full.Comments = "bookmarked by Anna";
    full.Custom1 = "alpha";
    full.Custom2 = "beta";
    full.Custom3 = "gamma";
    full.UserName = "secretuser";
    full.Password = "hunter2";
    add(full);
    LocationsRecord other;
    other.Location = "http://other.example/";
    other.Description = "Other reviews";
    add(other);

    const std::string first = "https://www.example.org/kitchen_tools/knife-sharpening?page=2";
    // "rev" starts a word in both records, but "reviews other" needs both words in one record and
    // finds only the second. "view" sits inside "reviews" without starting it, and "cafe other"
    // has its words in different records, so both find nothing. "tools sharp" works because the
    // underscore and the hyphen in the address separate words. In the lists, "http:" sorts before
    // "https" because a colon comes before an s.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"cafe", {first}},
        {"CAF\xC3\x89", {first}},
        {"rev", {"http://other.example/", first}},
        {"reviews other", {"http://other.example/"}},
        {"kitch", {first}},
        {"tools sharp", {first}},
        {"page 2", {first}},
        {"recipes", {first}},
        {"espresso", {first}},
        {"anna", {first}},
        {"alpha beta gamma", {first}},
        {"https", {first}},
        {"view", {}},
        {"secretuser", {}},
        {"hunter2", {}},
        {"cafe other", {}},
    };
    for (const auto& [words, addresses] : cases) {
        EXPECT_EQ(found(words), addresses) << words;
    }
}

// Forms, imports, cascades and merges all write through the table; the index follows each write in
// its transaction, and a rollback takes the index's change back with the record's.
TEST_F(SearchIndexTest, TheIndexFollowsEveryWriteOfTheLocations) {
    LocationsRecord record;
    record.Location = "http://a.example/";
    record.Description = "Apple pie";
    const auto id = add(record);
    EXPECT_EQ(found("apple"), std::vector<std::string>{"http://a.example/"});

    auto& locations = session->locations();
    {
        store::TableUse use(locations);
        // Loads the stored row with its identity, which the record passed to add() by value never
        // received; the updates below depend on it.
        ASSERT_EQ(locations.fetchById(id, record), StoreResult::Ok);
        record.Description = "Banana bread";
        ASSERT_EQ(locations.update(record), StoreResult::Ok);
        record.LastVisit = 1000; // no searched field changes
        ASSERT_EQ(locations.update(record), StoreResult::Ok);
    }
    EXPECT_TRUE(found("apple").empty());
    EXPECT_EQ(found("banana"), std::vector<std::string>{"http://a.example/"});
    EXPECT_TRUE(indexMatchesLocations());

    {
        store::TableUse use(locations);
        // Never committed, so leaving the block undoes both the update and the insert. The record
        // in memory still says "Cherry cake" afterwards, and is fetched again before its next use.
        store::Transaction transaction(*session);
        ASSERT_EQ(locations.fetchById(id, record), StoreResult::Ok);
        record.Description = "Cherry cake";
        ASSERT_EQ(locations.update(record), StoreResult::Ok);
        LocationsRecord added;
        added.Location = "http://b.example/";
        added.Description = "Cherry jam";
        added.Category = "News";
        ASSERT_EQ(locations.insert(added), StoreResult::Ok);
    } // rolled back
    EXPECT_TRUE(found("cherry").empty());
    EXPECT_EQ(found("banana"), std::vector<std::string>{"http://a.example/"});

    {
        store::TableUse use(locations);
        store::Transaction transaction(*session);
        store::BulkInsert bulk(locations, 10);
        for (int i = 0; i < 50; ++i) {
            LocationsRecord bulkRecord;
            bulkRecord.Location = "http://bulk" + std::to_string(i) + ".example/";
            bulkRecord.Description = "Imported " + std::to_string(i);
            bulkRecord.Category = "Recipes";
            ASSERT_EQ(locations.tryInsert(bulkRecord), StoreResult::Ok);
        }
        ASSERT_TRUE(transaction.commit());
    }
    EXPECT_EQ(found("imported").size(), 50u);
    // "49" must start a word, and among the descriptions 0 to 49 only one fits. A search for
    // "imported 4" would find eleven: 4 and 40 to 49.
    EXPECT_EQ(found("imported 49"), std::vector<std::string>{"http://bulk49.example/"});

    auto& categories = session->categories();
    {
        store::TableUse use(categories);
        store::CategoriesRecord category;
        category.Category = "Recipes";
        // The same record serves as the key to look up and as the place for the result, so its
        // Category must be set first.
        ASSERT_EQ(categories.fetch(store::CategoriesKeys::K_Category, category, category), StoreResult::Ok);
        category.Category = "Cooking";
        // The rename reaches the 50 bulk locations through the cascade. Their index entries must
        // follow although no location was written directly here.
        ASSERT_EQ(categories.update(category), StoreResult::Ok);
    }
    EXPECT_TRUE(found("recipes").empty());
    EXPECT_EQ(found("cooking").size(), 50u);
    EXPECT_TRUE(indexMatchesLocations());
    {
        store::TableUse use(categories);
        store::CategoriesRecord category;
        category.Category = "Cooking";
        ASSERT_EQ(categories.fetch(store::CategoriesKeys::K_Category, category, category), StoreResult::Ok);
        // Removing the category takes its locations with it. The one under "News" stays and is
        // removed by itself below.
        ASSERT_EQ(categories.remove(category), StoreResult::Ok);
    }
    EXPECT_TRUE(found("imported").empty());

    {
        store::TableUse use(locations);
        ASSERT_EQ(locations.fetchById(id, record), StoreResult::Ok);
        ASSERT_EQ(locations.remove(record), StoreResult::Ok);
    }
    EXPECT_TRUE(found("banana").empty());
    // The table is empty by now, so a word left behind in the index would make the check fail.
    EXPECT_TRUE(indexMatchesLocations());
}

// A file of a version without the index gets it when it is first opened for writing, with the
// locations it holds.
TEST_F(SearchIndexTest, AFileWithoutTheIndexGetsItBuiltWhenOpened) {
    LocationsRecord record;
    record.Location = "http://a.example/";
    record.Description = "Apple pie";
    add(record);
    {
        auto& locations = session->locations();
        store::TableUse use(locations);
        ASSERT_TRUE(locations.ensureOpen());
        // Both traces have to go, the index table and its row in qv_meta, for the file to look
        // like one that never had the index.
        for (const char* sql : {"DROP TABLE data.Locations_search",
                                "DELETE FROM data.qv_meta WHERE TableName = 'Locations_search'"}) {
            ASSERT_EQ(store::execute(session->connection(), sql), SQLITE_OK) << sql;
        }
        EXPECT_FALSE(SearchIndex::isPresent(*session));
    }
    reopen();
    // found() opens the table, and that is when the index is built; the record was stored before,
    // so only a build from existing rows can find it.
    EXPECT_EQ(found("apple"), std::vector<std::string>{"http://a.example/"});
    EXPECT_TRUE(SearchIndex::isPresent(*session));
    // The record can be used again for a second row because add() worked on a copy. Finding both
    // shows that the rebuilt index is also kept up with later writes.
    record.Location = "http://b.example/";
    record.Description = "Apple tart";
    add(record);
    EXPECT_EQ(found("apple").size(), 2u);
}

} // namespace
} // namespace qv::test
