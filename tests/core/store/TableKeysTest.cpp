/*
 * Exercises the store's tables through their keys: reading order, positions and ranges,
 * duplicates, field checks, name rules, and the damage report for a key. Tests built on
 * TableKeysTest start from the same five locations, while those on StoreFixture add the records
 * they need. Tests that work on a table directly hold a TableUse on it first, then compare the
 * returned StoreResult with the messages kept in recorded.presenter, so both the result and what
 * the user is told are pinned. Several expected counts depend on the exact records added before
 * them.
 */
#include "StoreFixture.h"

#include "shell/Text.h"
#include "store/BulkInsert.h"
#include "store/CategoryName.h"
#include "support/DamagedPages.h"

#include <algorithm>
#include <filesystem>

namespace qv::test {
namespace {

using store::LocationsKeys;
using store::StoreResult;

// Five locations chosen so that every key sorts them differently. They mix upper and lower case
// and include a zero and a negative rating, a blank address and a blank description.
class TableKeysTest : public StoreFixture {
protected:
    // Categories come first because a location is refused when its category is not stored. The
    // blank category is what lets the location with the blank address in, and "alpha" and "Beta"
    // count on the check ignoring case.
    void SetUp() override {
        addCategory("Alpha");
        addCategory("beta");
        addCategory("");
        ASSERT_EQ(addLocation("http://c.example/", "Alpha", "Cherry", 5, "http"), StoreResult::Ok);
        ASSERT_EQ(addLocation("http://a.example/", "beta", "apple", 0, "ftp"), StoreResult::Ok);
        ASSERT_EQ(addLocation("HTTP://B.example/", "alpha", "Banana", -3, "http"), StoreResult::Ok);
        ASSERT_EQ(addLocation("", "", "Blank address", 9, "?"), StoreResult::Ok);
        ASSERT_EQ(addLocation("mailto:x@example.com", "Beta", "", 1, "mailto:"), StoreResult::Ok);
    }
};

// Reads the records of SetUp by each key, forward and backward. The record without an address
// appears in the lists as its description in parentheses.
TEST_F(TableKeysTest, everyKeyReadsInItsOrderBothWays) {
    struct Case {
        const char* name;
        int key;
        std::vector<std::string> expected;
    };
    // Keyword shows how two parts combine: "?" comes first, then "ftp", then the two "http"
    // records by description, Banana before Cherry, and "mailto:" last. In the category key the
    // blank description puts the mailto record before apple, both under beta. Records whose key
    // value is blank are absent from the location and description keys, which therefore list four
    // of the five.
    const std::vector<Case> cases = {
        {"location, blank address excluded",
         LocationsKeys::K_Location,
         {"http://a.example/", "HTTP://B.example/", "http://c.example/", "mailto:x@example.com"}},
        {"description, blank description excluded",
         LocationsKeys::K_Description,
         {"http://a.example/", "HTTP://B.example/", "(Blank address)", "http://c.example/"}},
        {"category then description, case ignored",
         LocationsKeys::K_Category,
         {"(Blank address)", "HTTP://B.example/", "http://c.example/", "mailto:x@example.com",
          "http://a.example/"}},
        {"category then location, all-blank excluded",
         LocationsKeys::K_CategoryLocation,
         {"HTTP://B.example/", "http://c.example/", "http://a.example/", "mailto:x@example.com"}},
        {"rating descending, zero before negatives",
         LocationsKeys::K_Rating,
         {"(Blank address)", "http://c.example/", "mailto:x@example.com", "http://a.example/",
          "HTTP://B.example/"}},
        {"keyword then description",
         LocationsKeys::K_Keyword,
         {"(Blank address)", "http://a.example/", "HTTP://B.example/", "http://c.example/",
          "mailto:x@example.com"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(order(c.key), c.expected) << c.name;
        auto reversed = c.expected;
        // No two of the records tie in any of these keys, so the backward read must be the exact
        // reverse.
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(order(c.key, true), reversed) << c.name << " (backward)";
    }
}

// A start position need not match a record: reading begins at the first entry at or after it in
// the key's order. A range instead limits the read to records that agree in the leading
// components.
TEST_F(TableKeysTest, readingStartsAtAPositionAndKeepsToARange) {
    auto& locations = session->locations();
    store::TableUse use(locations);
    store::LocationsRecord from;
    from.Location = "http://B";
    std::vector<std::string> seen;
    auto cursor = locations.read({.key = LocationsKeys::K_Location, .from = &from});
    store::LocationsRecord record;
    while (cursor.next(record)) {
        seen.push_back(record.Location.str());
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"HTTP://B.example/", "http://c.example/", "mailto:x@example.com"}));

    store::LocationsRecord rating;
    // This key runs downwards, so starting at 1 gives the ratings 1, 0 and -3 and leaves out 9 and
    // 5.
    rating.Rating = 1;
    seen.clear();
    auto byRating = locations.read({.key = LocationsKeys::K_Rating, .from = &rating});
    while (byRating.next(record)) {
        seen.push_back(record.Location.str());
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"mailto:x@example.com", "http://a.example/", "HTTP://B.example/"}));

    store::LocationsRecord range;
    // Differs from the stored "Alpha" and "alpha" in case and a trailing blank, yet selects both.
    // With one range component the description stays free and only orders the ids, so Banana
    // precedes Cherry.
    range.Category = "ALPHA ";
    const auto ids =
        locations.orderedIds({.key = LocationsKeys::K_Category, .range = &range, .rangeComponents = 1});
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_EQ(locations.fetchById(ids[0], record), StoreResult::Ok);
    EXPECT_EQ(record.Description.str(), "Banana");
    // Ratings 5, 9 and 1 are above zero, but the record rated 9 has no address and is not in the
    // location key, which leaves 2.
    EXPECT_EQ(
        locations.count(
            {.key = LocationsKeys::K_Location, .where = "T.Rating > ?", .parameters = {std::int64_t{0}}}),
        2);
}

// The same clash is met by two routes: the fixture's addLocation returns Duplicate without a
// message, while a direct insert also tells the user which key was hit.
TEST_F(TableKeysTest, addressesDifferingInCaseOrTrailingBlanksAreDuplicates) {
    EXPECT_EQ(addLocation("http://A.EXAMPLE/   ", "Alpha"), StoreResult::Duplicate);
    EXPECT_TRUE(recorded.presenter.shown().empty()) << "the validating insert drops duplicates silently";

    auto& locations = session->locations();
    store::TableUse use(locations);
    store::LocationsRecord record;
    record.Location = "http://a.example/";
    record.Category = "Alpha";
    EXPECT_EQ(locations.insert(record), StoreResult::Duplicate);
    const auto shown = recorded.presenter.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Duplicate Key Error");
    EXPECT_EQ(shown[0].text, "Adding this record creates a duplicate entry for the key: Site Location");
}

// "BETA" passes because it matches "beta" without case. "Gamma" has no match, so the add is
// refused with a message.
TEST_F(TableKeysTest, categoryCheckIgnoresCaseAndRefusesUnknownNames) {
    EXPECT_EQ(addLocation("http://new.example/", "BETA"), StoreResult::Ok);
    EXPECT_EQ(addLocation("http://other.example/", "Gamma"), StoreResult::Refused);
    const auto shown = recorded.presenter.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Field contents error");
    EXPECT_EQ(shown[0].text, "The value of Category must be found in the Categories file.");
    // Four of the SetUp records have an address and new.example makes five; a stored other.example
    // would make six.
    EXPECT_EQ(order(LocationsKeys::K_Location).size(), 5u);
}

// A change runs the same checks as an add; taking another record's address fails as an update.
TEST_F(TableKeysTest, changesAreCheckedAsAddsAre) {
    auto& locations = session->locations();
    store::TableUse use(locations);
    store::LocationsRecord key;
    key.Location = "http://a.example/";
    store::LocationsRecord record;
    ASSERT_EQ(locations.fetch(LocationsKeys::K_Location, key, record), StoreResult::Ok);
    auto unknown = record;
    unknown.Category = "Gamma";
    EXPECT_EQ(locations.update(unknown), StoreResult::Refused);
    // Copied from the record as fetched, not from the refused change, so the category is good and
    // only the address can fail.
    auto taken = record;
    taken.Location = "HTTP://NEW.example/";
    ASSERT_EQ(addLocation("http://new.example/", "Beta"), StoreResult::Ok);
    EXPECT_EQ(locations.update(taken), StoreResult::Duplicate);
    const auto shown = recorded.presenter.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Field contents error");
    EXPECT_EQ(shown[1].caption, "Record was not updated");
    EXPECT_EQ(
        shown[1].text,
        "An error (Creates Duplicate Key (40)) was experienced when making changes to the URLDATA.TPS file.");
    // Read back by row id, which finds the record whichever address or category a failed update
    // might have left in it.
    store::LocationsRecord after;
    ASSERT_EQ(locations.fetchById(record.identity.rowId, after), StoreResult::Ok);
    EXPECT_EQ(after.Category.str(), record.Category.str()) << "nothing of a refused change is stored";
    EXPECT_EQ(after.Location.str(), record.Location.str());
}

// A category name is one line: adds and renames with a line break or a tab are refused, by every
// window and command alike; outside text is made one line before it names a category.
// A key entry that names a record which is not stored leaves that record out of every read in the
// key's order without an error from the file: the read yields the others, fails with the file's
// message, and the keys are rebuilt at the next open. A small table's key is compared with its
// records at once; a big one's is found out by the entry the read passes over.
TEST_F(StoreFixture, aKeyThatDoesNotListEveryRecordIsToldAsTheFilesDamage) {
    // The named id must belong to no stored record, so it has to exceed the record count: 99
    // against 3, and 32000 against MostRecordsCompared + 100. It also takes as many bytes as the
    // victim's id, one for 2 and 99, two for 200 and 32000.
    struct Case {
        std::int64_t records;
        std::int64_t victim; // its id: small ones take one byte in the key, others two
        std::int64_t named;
        const char* told;
    };
    const Case cases[] = {
        {3, 2, 99, "(the keys do not list every record: they are damaged (11))"},
        {store::TableBase::MostRecordsCompared + 100, 200, 32000,
         "(the keys name records that are not stored: they are damaged (11))"},
    };
    // Pads the id to six digits, so 2 becomes "Cat000002" and 200 becomes "Cat000200", and the
    // names sort as the ids do. Ids of more than six digits would make the padding length wrap
    // round.
    const auto name = [](std::int64_t id) {
        auto digits = std::to_string(id);
        return "Cat" + std::string(6 - digits.size(), '0') + digits;
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.records);
        // The session must be closed before its files go. The -wal and -shm files are removed with
        // the main one, since SQLite could otherwise take a leftover log as part of the new file.
        session.reset();
        for (const auto* file : {"URL_C.TPS", "URL_C.TPS-wal", "URL_C.TPS-shm"}) {
            std::filesystem::remove(file);
        }
        reopen();
        {
            // The block ends the table use, the bulk insert and the transaction before the session
            // they refer to is reset.
            auto& categories = session->categories();
            const store::TableUse use(categories);
            const store::BulkInsert bulk(categories);
            store::Transaction transaction(*session);
            // Each case starts from an empty file, so records added in this order are expected to
            // get the ids 1, 2, 3 and so on, which ties the victim's name to its id.
            for (std::int64_t id = 1; id <= each.records; ++id) {
                store::CategoriesRecord record;
                record.Category = name(id);
                ASSERT_EQ(categories.tryInsert(record), StoreResult::Ok);
            }
            ASSERT_TRUE(transaction.commit());
        }
        session.reset(); // a clean close folds the log back into the file
        auto victim = name(each.victim);
        // The entry is looked for in lower case, as "cat000002" for the first case. The names are
        // plain ASCII, which keeps tolower within its valid range.
        std::transform(victim.begin(), victim.end(), victim.begin(), ::tolower);
        // Changes the file directly, so it has to run while no session has it open.
        renumberKeyEntry("URL_C.TPS", "Categories_K_Category", victim, each.named);

        // How many records a read in the key's order yields, and whether the victim is among them.
        struct Read {
            StoreResult result;
            std::int64_t records = 0;
            bool victimRead = false;
        };
        // next() returns false both at the end and on an error, so the outcome is taken from the
        // cursor after the loop.
        const auto readAll = [&] {
            auto& categories = session->categories();
            const store::TableUse use(categories);
            auto cursor = categories.read({});
            store::CategoriesRecord record;
            Read read{};
            while (cursor.next(record)) {
                ++read.records;
                read.victimRead = read.victimRead || record.Category.str() == name(each.victim);
            }
            read.result = cursor.result();
            return read;
        };
        reopen();
        // Drops messages from the previous case and the reopening, so that the single caption
        // expected below comes from this read.
        recorded.presenter.clear();
        const auto damaged = readAll();
        EXPECT_EQ(damaged.result, StoreResult::Error);
        // Only the victim is missing: two of three records in the small case.
        EXPECT_EQ(damaged.records, each.records - 1);
        EXPECT_FALSE(damaged.victimRead);
        ASSERT_EQ(captions(), std::vector<std::string>{"Record Retrieval Error"});
        const auto told = recorded.presenter.shown().front().text;
        EXPECT_NE(told.find(each.told), std::string::npos) << told;
        EXPECT_NE(told.find("the URL_C.TPS file"), std::string::npos) << told;

        // The damage seen is checked for at the next open, which rebuilds the keys from the records.
        reopen();
        const auto rebuilt = readAll();
        EXPECT_NE(rebuilt.result, StoreResult::Error);
        EXPECT_EQ(rebuilt.records, each.records);
        EXPECT_TRUE(rebuilt.victimRead);
    }
}

TEST_F(StoreFixture, categoryNamesHoldNoLineBreakAndNoTab) {
    auto& categories = session->categories();
    store::TableUse use(categories);
    // Besides the ASCII breaks and the tab, the last two names hold U+0085 and U+2028, which are
    // line breaks in Unicode written as several UTF-8 bytes.
    for (const std::string name : {"Two\nlines", "Tab\tbed", "Return\r", "Form\ffeed", "Next\xC2\x85line",
                                   "Line\xE2\x80\xA8separator"}) {
        store::CategoriesRecord record;
        record.Category = name;
        EXPECT_EQ(categories.insert(record), store::StoreResult::Refused) << name;
        EXPECT_EQ(store::oneLineCategoryName(name).find_first_of("\r\n\t\f"), std::string::npos);
    }
    // CR LF counts as one break and gives one blank, not two.
    EXPECT_EQ(store::oneLineCategoryName("News\r\nDaily\tSport"), "News Daily Sport");
    EXPECT_TRUE(store::isCategoryName("Ünïcödé: Straße"));
    store::CategoriesRecord kept;
    kept.Category = "News";
    ASSERT_EQ(categories.insert(kept), store::StoreResult::Ok);
    kept.Category = "News\nDaily";
    EXPECT_EQ(categories.update(kept), store::StoreResult::Refused);
    const auto shown = recorded.presenter.shown();
    // Six refused inserts and one refused update; the accepted insert of "News" shows nothing.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0].caption, "Invalid Category");
    EXPECT_EQ(shown[0].text, "A category name may hold no line break and no tab.");
    store::CategoriesRecord found;
    // Finding "News" again proves that the refused rename left the stored name alone.
    store::CategoriesRecord wanted;
    wanted.Category = "News";
    EXPECT_EQ(categories.fetch(store::CategoriesKeys::K_Category, wanted, found), store::StoreResult::Ok);
}

// TableKeysTest stores a category named "" and so can add a location with a blank one. Here only
// "News" exists, and the same kind of add is refused.
TEST_F(StoreFixture, blankCategoryFailsWithoutABlankNamedCategory) {
    addCategory("News");
    EXPECT_EQ(addLocation("http://x.example/", ""), store::StoreResult::Refused);
}

// Widths count characters, not bytes. The keyword keeps ten characters in eleven bytes, the
// address is cut from 3000 to 2048, and trailing blanks do not matter when a field is compared.
TEST_F(StoreFixture, fixedTextCutsAtItsWidthWithoutSplittingCharacters) {
    store::LocationsRecord record;
    record.Keyword = "abcdefghi\xC3\xA9xyz"; // the tenth character is two bytes long
    EXPECT_EQ(record.Keyword.str(), "abcdefghi\xC3\xA9");
    record.Location = std::string(3000, 'a');
    EXPECT_EQ(shell::characterCount(record.Location.str()), 2048u);
    record.Description = "trailing   ";
    EXPECT_EQ(record.Description, "trailing");
}

TEST_F(StoreFixture, secondFragmentOfOneTypeIsADuplicate) {
    addCategory("News");
    auto& fragments = session->catHtml();
    store::TableUse use(fragments);
    store::CatHtmlRecord fragment;
    fragment.Category = "News";
    fragment.TypeOfHTML = "After Category";
    fragment.HTMLtoAdd = "<hr>";
    ASSERT_EQ(fragments.insert(fragment), store::StoreResult::Ok);
    // The type stays "After Category" and the category changes only in case, so the key sees the
    // same pair again.
    fragment.Category = "news";
    EXPECT_EQ(fragments.insert(fragment), store::StoreResult::Duplicate);
    ASSERT_FALSE(recorded.presenter.shown().empty());
    EXPECT_EQ(recorded.presenter.shown().back().text,
              "Adding this record creates a duplicate entry for the key: Category - Add HTML");
}

// Two sessions fetch the same record before either writes. The first update wins, and the second
// is refused because its copy is no longer what is stored.
TEST_F(StoreFixture, updateOfARecordChangedMeanwhileIsRefused) {
    addCategory("News");
    ASSERT_EQ(addLocation("http://x.example/", "News", "first"), store::StoreResult::Ok);
    store::Session other(*storeObject);
    auto& mine = session->locations();
    auto& theirs = other.locations();
    store::TableUse useMine(mine);
    store::TableUse useTheirs(theirs);
    store::LocationsRecord key;
    key.Location = "http://x.example/";
    store::LocationsRecord a;
    store::LocationsRecord b;
    ASSERT_EQ(mine.fetch(LocationsKeys::K_Location, key, a), store::StoreResult::Ok);
    ASSERT_EQ(theirs.fetch(LocationsKeys::K_Location, key, b), store::StoreResult::Ok);
    b.Description = "theirs";
    ASSERT_EQ(theirs.update(b), store::StoreResult::Ok);
    a.Description = "mine";
    EXPECT_EQ(mine.update(a), store::StoreResult::ChangedElsewhere);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Record Was Not Updated"}));
    // Fetching again brings in the other session's text and a current copy, and only from that can
    // the next update succeed.
    ASSERT_EQ(mine.fetch(LocationsKeys::K_Location, key, a), store::StoreResult::Ok);
    EXPECT_EQ(a.Description.str(), "theirs");
    a.Description = "mine again";
    EXPECT_EQ(mine.update(a), store::StoreResult::Ok);
}

} // namespace
} // namespace qv::test
