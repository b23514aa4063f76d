/*
 * Checks the search for locations that name one site and the merge of such a group, both against
 * the session that the store fixture provides. Rows go in through addLocation, add or a bulk
 * insert; DuplicateFinder answers with groups that hold a normal form and row ids. DuplicateMerge
 * takes complete records and the position of the one to keep, so a test reads the rows back by id
 * before it builds a merge. That leaves a gap between reading and applying, and the last test
 * changes a row inside it.
 */
#include "../store/StoreFixture.h"
#include "locations/DuplicateFinder.h"
#include "locations/DuplicateMerge.h"
#include "store/BulkInsert.h"

#include <gtest/gtest.h>

namespace qv::locations {
namespace {

using store::LocationsRecord;

class DuplicatesTest : public test::StoreFixture {
protected:
    // The category has to exist before the first insert, since the rows of these tests are filed
    // under "News".
    DuplicatesTest() { addCategory("News"); }

    // A new finder for each call, so the answer reflects the store at that moment. The check is an
    // EXPECT because a gtest ASSERT returns without a value and would not compile in a function
    // that returns one.
    std::vector<DuplicateGroup> groups() {
        DuplicateFinder finder(*session);
        std::vector<DuplicateGroup> found;
        EXPECT_TRUE(finder.find(found));
        return found;
    }

    // A group carries ids alone, so the addresses are read back one by one. The order of the
    // members is kept, which lets a comparison check the sorting as well as the content.
    std::vector<std::string> locationsOf(const DuplicateGroup& group) {
        std::vector<std::string> result;
        for (const auto id : group.members) {
            result.push_back(record(id).Location.str());
        }
        return result;
    }

    // A failed fetch is reported as a test failure, but the test goes on with a default record, so
    // later comparisons may fail as a consequence.
    LocationsRecord record(std::int64_t id) {
        store::TableUse use(session->locations());
        LocationsRecord found;
        EXPECT_EQ(session->locations().fetchById(id, found), store::StoreResult::Ok);
        return found;
    }

    // Works on its own copy: the category is overwritten there, and the new row id is read from
    // that copy after the insert.
    std::int64_t add(LocationsRecord record) {
        store::TableUse use(session->locations());
        record.Category = "News";
        EXPECT_EQ(session->locations().insert(record), store::StoreResult::Ok);
        return record.identity.rowId;
    }

    // Keeps the order of the ids. DuplicateMerge addresses its records by position, so the order
    // given here decides which record an index means.
    std::vector<LocationsRecord> records(const std::vector<std::int64_t>& ids) {
        std::vector<LocationsRecord> result;
        for (const auto id : ids) {
            result.push_back(record(id));
        }
        return result;
    }
};

TEST_F(DuplicatesTest, GroupsAreTheLocationsOfOneSiteInLocationOrder) {
    for (const char* location :
         {"", "  ", "https://www.example.org", "http://other.example/", "http://example.org/",
          "https://example.org/?utm_source=mail", "ftp://files.example/", "https://Other.example/index.html",
          "http://example.org/about"}) {
        ASSERT_EQ(addLocation(location, "News"), store::StoreResult::Ok);
    }
    // Five of the nine rows fall into two groups. The two blank locations do not pair up with each
    // other, and the ftp address and the /about page have no partner.
    const auto found = groups();
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].normal, "example.org/");
    // Sorted by the address as stored, not by insertion: the www address went in before the other
    // two but comes last, because "http:" sorts before "https:" and "example" before "www".
    EXPECT_EQ(locationsOf(found[0]),
              (std::vector<std::string>{"http://example.org/", "https://example.org/?utm_source=mail",
                                        "https://www.example.org"}));
    EXPECT_EQ(found[1].normal, "other.example/");
    EXPECT_EQ(locationsOf(found[1]),
              (std::vector<std::string>{"http://other.example/", "https://Other.example/index.html"}));
}

// More addresses than one block of the parallel read, duplicates across the blocks.
TEST_F(DuplicatesTest, LargeCollectionsAreReadInBlocksOnEveryCore) {
    constexpr int count = 40000;
    {
        // The table use, the transaction and the bulk insert live in this block and end in reverse
        // order at its close, before the single additions below. A failed ASSERT leaves the block
        // ahead of the commit.
        auto& locations = session->locations();
        store::TableUse use(locations);
        store::Transaction transaction(*session);
        store::BulkInsert bulk(locations);
        for (int i = 0; i < count; ++i) {
            LocationsRecord record;
            record.Location = "http://site" + std::to_string(i) + ".example/";
            record.Category = "News";
            ASSERT_EQ(locations.tryInsert(record), store::StoreResult::Ok);
        }
        ASSERT_TRUE(transaction.commit());
    }
    for (const int i : {3, 20000, 39999}) {
        ASSERT_EQ(addLocation("https://www.site" + std::to_string(i) + ".example", "News"),
                  store::StoreResult::Ok);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    DuplicateFinder finder(*session);
    finder.setProgress([&](std::int64_t read, std::int64_t total) { progress.emplace_back(read, total); });
    std::vector<DuplicateGroup> found;
    ASSERT_TRUE(finder.find(found));
    ASSERT_EQ(found.size(), 3U);
    // Text order, not number order: "site20000" comes before "site3" because 2 sorts before 3, and
    // "site3." before "site39999" because the dot sorts before 9.
    EXPECT_EQ(found[0].normal, "site20000.example/");
    EXPECT_EQ(found[1].normal, "site3.example/");
    EXPECT_EQ(found[2].members.size(), 2U);
    ASSERT_FALSE(progress.empty());
    // The final report has to cover all rows, the 40000 of the bulk and the 3 added after it.
    EXPECT_EQ(progress.back().first, count + 3);
    EXPECT_EQ(progress.back().second, count + 3);

    // The stop request says yes the first time it is asked. Being stopped is no failure: find
    // still returns true, cancelled() tells the difference, and the three groups left in the
    // vector from the first run are gone.
    finder.setStopRequest([] { return true; });
    ASSERT_TRUE(finder.find(found));
    EXPECT_TRUE(finder.cancelled());
    EXPECT_TRUE(found.empty());
}

TEST_F(DuplicatesTest, TheKeptLocationIsTheTestedThenTheVisitedThenTheDescribedOne) {
    const auto make = [](int validated, int visit, const char* description) {
        LocationsRecord record;
        record.Validated = validated;
        record.LastVisit = visit;
        record.Description = description;
        return record;
    };
    // Each row gives the members and the expected position. In the first, Validated 1 beats later
    // visits and a long description. In the second no member has 1, so visit 700 wins over 500 and
    // 10 despite its empty description. In the third nobody was visited and "abcd" is the longest
    // description; Validated 2 gains nothing over 0 there. In a full tie the first member stays.
    const std::vector<std::pair<std::vector<LocationsRecord>, std::size_t>> cases = {
        {{make(2, 900, "long description"), make(1, 10, ""), make(0, 800, "x")}, 1},
        {{make(0, 10, "long description"), make(2, 700, ""), make(0, 500, "xyz")}, 1},
        {{make(0, 0, "ab"), make(0, 0, "abcd"), make(2, 0, "abc")}, 1},
        {{make(0, 0, "same"), make(0, 0, "same")}, 0},
    };
    for (const auto& [members, kept] : cases) {
        EXPECT_EQ(defaultKeep(members), kept);
    }
}

TEST_F(DuplicatesTest, MergeFillsTheKeptRecordAndDeletesTheOthers) {
    // The two records differ so that each rule shows: fields set in both, fields set in the older
    // one alone, and numbers where now one side and now the other is larger.
    LocationsRecord kept;
    kept.Location = "https://example.org/";
    kept.Description = "Example";
    kept.Rating = 3;
    kept.LastVisit = 500;
    kept.LastValidated = 400;
    kept.Validated = 1;
    kept.Custom2 = "mine";
    LocationsRecord older;
    older.Location = "http://www.example.org";
    older.Description = "An older description";
    older.Rating = 8;
    older.LastVisit = 300;
    older.LastValidated = 600;
    older.Validated = 2;
    older.SiteInfo = "notes";
    older.Comments = "comment";
    older.Keyword = "web";
    older.Custom1 = "one";
    older.Custom2 = "theirs";
    older.UserName = "ann";
    older.Password = "secret";
    const auto keptId = add(kept);
    const auto olderId = add(older);

    // The kept record stands second on purpose, so the index 1 has to be honoured. Just one of the
    // two has a login, hence no question about passwords.
    DuplicateMerge merge(records({olderId, keptId}), 1);
    EXPECT_FALSE(merge.needsPasswordChoice());
    ASSERT_EQ(merge.apply(*session), store::StoreResult::Ok);
    const auto merged = record(keptId);
    // Texts that the kept record already has stay, such as "Example" and "mine"; its empty ones
    // are filled from the other. Rating takes 8 over 3 and LastVisit 500 over 300.
    EXPECT_EQ(merged.Location, "https://example.org/");
    EXPECT_EQ(merged.Description, "Example");
    EXPECT_EQ(merged.Rating, 8);
    EXPECT_EQ(merged.LastVisit, 500);
    EXPECT_EQ(merged.LastValidated, 600);
    EXPECT_EQ(merged.Validated, 2); // the result of the latest test, with its date
    EXPECT_EQ(merged.SiteInfo, "notes");
    EXPECT_EQ(merged.Comments, "comment");
    EXPECT_EQ(merged.Keyword, "web");
    EXPECT_EQ(merged.Custom1, "one");
    EXPECT_EQ(merged.Custom2, "mine");
    EXPECT_EQ(merged.UserName, "ann");
    EXPECT_EQ(merged.Password, "secret");
    // With the older row deleted nothing is left to pair with, so the search comes back empty and
    // one address remains.
    EXPECT_TRUE(groups().empty());
    EXPECT_EQ(order(store::LocationsKeys::K_Location), std::vector<std::string>{"https://example.org/"});
}

TEST_F(DuplicatesTest, DifferentPasswordsAskWhoseLogInStays) {
    const auto make = [](const char* location, const char* user, const char* password) {
        LocationsRecord record;
        record.Location = location;
        record.UserName = user;
        record.Password = password;
        return record;
    };
    // Four spellings of one site with the logins ann/one, blank/one, bob/two and blank/blank.
    const auto a = add(make("http://example.org/", "ann", "one"));
    const auto b = add(make("https://example.org/", "", "one"));
    const auto c = add(make("https://www.example.org/", "bob", "two"));
    const auto d = add(make("https://www.example.org/index.html", "", ""));

    // One distinct password among the three, so nothing has to be asked, and the user name comes
    // from the member that has one. This merge is not applied, so the four rows are still there
    // for the next.
    DuplicateMerge same(records({a, b, d}), 1);
    EXPECT_FALSE(same.needsPasswordChoice());
    EXPECT_EQ(same.merged().UserName, "ann");
    EXPECT_EQ(same.merged().Password, "one");

    DuplicateMerge differ(records({a, b, c, d}), 3);
    ASSERT_TRUE(differ.needsPasswordChoice());
    // The choices are positions in the records handed over: 0 for "one" and 2 for "two". Position
    // 1 repeats "one" and position 3 has no password.
    EXPECT_EQ(differ.passwordChoices(), (std::vector<std::size_t>{0, 2}));
    // Takes a position among the records, not among the two choices, so 2 means bob's. It comes
    // before merged() and apply() because both use the login chosen.
    differ.chooseLogin(2);
    EXPECT_EQ(differ.merged().UserName, "bob");
    EXPECT_EQ(differ.merged().Password, "two");
    ASSERT_EQ(differ.apply(*session), store::StoreResult::Ok);
    // The kept record had no login of its own and now holds the chosen one.
    EXPECT_EQ(record(d).Password, "two");
    EXPECT_EQ(order(store::LocationsKeys::K_Location),
              std::vector<std::string>{"https://www.example.org/index.html"});
}

// A member changed by someone else since it was read: nothing of the merge is stored.
TEST_F(DuplicatesTest, AMemberChangedMeanwhileStopsTheWholeMerge) {
    LocationsRecord first;
    first.Location = "http://example.org/";
    LocationsRecord second;
    second.Location = "https://example.org/";
    second.Comments = "keep me";
    const auto firstId = add(first);
    const auto secondId = add(second);
    // The merge holds both records as they are at this point; the update below makes its copy of
    // the second one outdated.
    DuplicateMerge merge(records({firstId, secondId}), 0);
    {
        // record() opens a table use of its own inside this one, so uses may nest. The block ends
        // this one before the merge is applied.
        store::TableUse use(session->locations());
        auto changed = record(secondId);
        changed.Comments = "changed meanwhile";
        ASSERT_EQ(session->locations().update(changed), store::StoreResult::Ok);
    }
    EXPECT_EQ(merge.apply(*session), store::StoreResult::ChangedElsewhere);
    // One message box and no more, although the merge involves two rows.
    EXPECT_EQ(captions(), std::vector<std::string>{"Record Was Not Updated"});
    EXPECT_EQ(record(secondId).Comments, "changed meanwhile");
    // "keep me" would have filled the empty comment of the first record. That it is still empty
    // shows that the kept row was not written either.
    EXPECT_TRUE(record(firstId).Comments.empty());
}

} // namespace
} // namespace qv::locations
