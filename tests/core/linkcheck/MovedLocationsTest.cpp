/*
 * Checks that applyMoves gives stored locations the address in their MovedTo field, and that
 * movesText puts the outcome into words. The fixture writes records straight into the locations
 * table and reads them back by row id, so the expectations rest on the stored state as well as on
 * the returned counts. One call handles a mixed list of ids, because some outcomes depend on what
 * an earlier id in the list has already taken.
 */
#include "linkcheck/MovedLocations.h"

#include "../store/StoreFixture.h"

namespace qv::linkcheck {
namespace {

using store::StoreResult;

using Stored = std::pair<std::string, std::string>; // the address and the moved-to address

class MovedLocationsTest : public test::StoreFixture {
protected:
    void SetUp() override { addCategory("Sites"); }

    // Returns the row id found in the record after the insert. Tests need it because the address
    // itself may change, so a lookup by address could miss the row.
    std::int64_t add(const std::string& location, const std::string& movedTo) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        store::LocationsRecord record;
        record.Location = location;
        record.Category = "Sites";
        record.MovedTo = movedTo;
        record.Description = "about " + location;
        EXPECT_EQ(locations.insert(record), StoreResult::Ok) << location;
        return record.identity.rowId;
    }

    Stored stored(std::int64_t id) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        store::LocationsRecord record;
        EXPECT_EQ(locations.fetchById(id, record), StoreResult::Ok);
        return {record.Location.str(), record.MovedTo.str()};
    }
};

TEST_F(MovedLocationsTest, TakesTheNewAddressesAndLeavesThoseAnotherLocationHas) {
    const auto moved = add("http://a.example/", "https://a.example/");
    // The new address differs from the next stored one only in the case of its host, C against c,
    // and still counts as taken.
    const auto clash = add("http://b.example/old", "http://C.example/new");
    add("http://c.example/new", "");
    const auto both = add("http://d.example/", "https://shared.example/");
    const auto alsoBoth = add("http://e.example/", "https://shared.example/");
    const auto unmoved = add("http://f.example/", "");
    // Here old and new differ only in case, so the address found as a match is the location's own
    // and must not block the move.
    const auto caseOnly = add("http://G.example/", "http://g.example/");

    const auto applied = applyMoves(*session, {moved, clash, both, alsoBoth, unmoved, caseOnly});
    EXPECT_FALSE(applied.failed);
    // The three are moved, both and caseOnly. The clash and alsoBoth keep their address, and
    // unmoved, which has no new address, appears in neither count.
    EXPECT_EQ(applied.moved, 3u);
    EXPECT_EQ(stored(moved), Stored("https://a.example/", ""));
    EXPECT_EQ(stored(clash), Stored("http://b.example/old", "http://C.example/new"));
    EXPECT_EQ(stored(both), Stored("https://shared.example/", ""));
    EXPECT_EQ(stored(alsoBoth).first, "http://e.example/") << "the first one took the shared address";
    EXPECT_EQ(stored(unmoved), Stored("http://f.example/", ""));
    EXPECT_EQ(stored(caseOnly), Stored("http://g.example/", ""));
    EXPECT_EQ(movesText(applied), "3 locations now use their new address.\n"
                                  "2 locations kept the old address: the new one is stored already.\n"
                                  "http://b.example/old \xE2\x86\x92 http://C.example/new\n"
                                  "http://e.example/ \xE2\x86\x92 https://shared.example/");
}

} // namespace
} // namespace qv::linkcheck
