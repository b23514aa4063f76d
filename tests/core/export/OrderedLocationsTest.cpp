/*
 * Checks that reading locations in windows of limited memory gives the same sequence as plain
 * cursors in key order. One helper collects the cursor result and another the windowed result,
 * both as texts of the same layout, so a test can compare them directly. The number of scans shows
 * how the memory budget divided the work. Further tests cover records that two reads share and the
 * state of the session after a read is given up halfway.
 */
#include "ExportFixture.h"

#include "export/OrderedLocations.h"

namespace qv::exporting {
namespace {

using Request = OrderedLocations::Request;

class OrderedLocationsTest : public ExportFixture {
protected:
    // What the plain key-order cursors give, one text per record.
    std::vector<std::string> cursorOrder(const std::vector<Request>& requests) {
        auto& locations = session.locations();
        store::TableUse use(locations);
        std::vector<std::string> texts;
        // The reads are appended one after another without removing repeats. The windowed source
        // does remove them, so the two helpers agree only for plans whose reads do not overlap.
        for (const auto& request : requests) {
            auto cursor = locations.read(request);
            store::LocationsRecord record;
            while (cursor.next(record)) {
                texts.push_back(record.Category.str() + "|" + record.Location.str() + "|" +
                                record.Description.str() + "|" + record.SiteInfo.str() + "|" +
                                std::to_string(record.Rating));
            }
        }
        return texts;
    }

    std::vector<std::string> windowedOrder(const std::vector<Request>& requests, std::size_t budget,
                                           int* scans) {
        auto& locations = session.locations();
        store::TableUse use(locations);
        OrderedLocations source(session, requests, true, budget);
        std::vector<std::string> texts;
        ExportLocation location;
        while (source.next(location)) {
            texts.push_back(std::string(location.category) + "|" + std::string(location.location) + "|" +
                            std::string(location.description) + "|" + std::string(location.siteInfo) + "|" +
                            std::to_string(location.rating));
        }
        // A read that broke off would also end the loop, so the failure flag is checked apart from
        // the texts.
        EXPECT_FALSE(source.failed());
        EXPECT_EQ(source.total(), static_cast<std::int64_t>(texts.size()));
        *scans = source.scans();
        return texts;
    }
};

TEST_F(OrderedLocationsTest, WindowsOfAnyBudgetGiveTheKeyOrder) {
    for (const auto* name : {"Alpha", "beta", "Gamma"}) {
        addCategory(name);
    }
    // "BETA" differs from the stored category "beta" in case alone, which puts both spellings
    // among the keys being ordered.
    const char* const categories[] = {"Alpha", "beta", "Gamma", "BETA"};
    for (int i = 0; i < 60; ++i) {
        // 37 and 60 share no factor, so mixed takes each value from 0 to 59 once but in a
        // scattered order: 0, 37, 14, 51 and so on. Addresses stay unique, and insertion order is
        // not key order.
        const int mixed = (i * 37) % 60;
        // For mixed = 37 this gives category "beta", description "Site 1" (481 % 60), rating -1
        // and 629 characters of site info. The varied lengths make windows end at irregular
        // places.
        addLocation(categories[mixed % 4], "http://site" + std::to_string(mixed) + ".example/",
                    mixed % 7 == 0 ? "" : "Site " + std::to_string((mixed * 13) % 60), mixed % 11 - 5,
                    std::string(static_cast<std::size_t>((mixed * 17) % 1000), 's'));
    }
    const std::vector<std::vector<Request>> plans = {
        {{.key = store::LocationsKeys::K_CategoryLocation}},
        {{.key = store::LocationsKeys::K_Category, .where = "T.Description_key = ''"},
         {.key = store::LocationsKeys::K_Description}},
        {{.key = store::LocationsKeys::K_CategoryLocation,
          .where = "T.Category_key = ?",
          .parameters = {std::string("beta")}}},
    };
    for (std::size_t plan = 0; plan < plans.size(); ++plan) {
        const auto expected = cursorOrder(plans[plan]);
        // Without this check, two empty results would count as agreement.
        ASSERT_FALSE(expected.empty());
        for (const std::size_t budget :
             {std::size_t{1}, std::size_t{3000}, std::size_t{20000}, OrderedLocations::DefaultMemoryBudget}) {
            int scans = 0;
            EXPECT_EQ(windowedOrder(plans[plan], budget, &scans), expected)
                << "plan " << plan << ", budget " << budget;
            if (budget == 1) {
                // A budget of one byte still has to let one record through per window, or the read
                // would never advance. The first plan therefore takes 60 scans for its 60 records.
                EXPECT_EQ(scans, static_cast<int>(expected.size())) << "plan " << plan;
            }
            if (budget == OrderedLocations::DefaultMemoryBudget) {
                EXPECT_EQ(scans, 1) << "plan " << plan;
            }
        }
    }
}

// The site info averages 200 characters over the 50 records (10 × 1000 / 50), which suggests room
// for far more than three in 3000 bytes. Heavy sorts before Light, so the first window meets the
// large records and must stop early without losing or reordering any.
TEST_F(OrderedLocationsTest, WindowMisjudgedByTheSampleIsCutShort) {
    addCategory("Heavy");
    addCategory("Light");
    // The sample's average is small, but the first records in key order are all heavy.
    for (int i = 0; i < 40; ++i) {
        addLocation("Light", "http://light" + std::to_string(i) + ".example/", "Light");
    }
    for (int i = 0; i < 10; ++i) {
        addLocation("Heavy", "http://heavy" + std::to_string(i) + ".example/", "Heavy", 1,
                    std::string(1000, 'h'));
    }
    const std::vector<Request> plan = {{.key = store::LocationsKeys::K_CategoryLocation}};
    int scans = 0;
    EXPECT_EQ(windowedOrder(plan, 3000, &scans), cursorOrder(plan));
    EXPECT_GT(scans, 4); // the heavy records go at most three to a window
}

// By description "First" precedes "Second", which puts b before a; by location it would be the
// reverse. The first request decides the place, and the second adds nothing.
TEST_F(OrderedLocationsTest, RecordThatTwoReadsYieldComesOnceWhereItFirstComes) {
    addCategory("News");
    addLocation("News", "http://b.example/", "First");
    addLocation("News", "http://a.example/", "Second");
    const std::vector<Request> plan = {{.key = store::LocationsKeys::K_Description},
                                       {.key = store::LocationsKeys::K_Location}};
    int scans = 0;
    const std::vector<std::string> once = {"News|http://b.example/|First||0",
                                           "News|http://a.example/|Second||0"};
    EXPECT_EQ(windowedOrder(plan, 1 << 20, &scans), once);

    // Ids far apart are told apart by sorting them instead of by one bit each up to the highest.
    store::execute(session.connection(),
                   "UPDATE data.Locations SET Id = 1000000000000 WHERE Location = 'http://a.example/'");
    EXPECT_EQ(windowedOrder(plan, 1 << 20, &scans), once);
}

TEST_F(OrderedLocationsTest, LeavesTheSessionAsItFoundIt) {
    addCategory("News");
    addLocation("News", "http://a.example/", "A");
    addLocation("News", "http://c.example/", "C");
    auto& locations = session.locations();
    store::TableUse use(locations);
    // The table is open before the first measurement, so opening it cannot account for a change in
    // the cache size.
    ASSERT_TRUE(locations.ensureOpen());
    const auto cacheSize = [this] {
        store::Statement statement(session.connection(), "PRAGMA data.cache_size");
        return statement.step() == SQLITE_ROW ? statement.integer(0) : 0;
    };
    const auto before = cacheSize();
    {
        // Two windows: the cache gives way to the read meanwhile.
        OrderedLocations source(session, {{.key = store::LocationsKeys::K_Location}}, true, 1);
        ExportLocation location;
        // One of two records is taken, so the source is destroyed in the middle of its read and
        // its destructor has to restore the cache size.
        EXPECT_TRUE(source.next(location));
        EXPECT_NE(cacheSize(), before);
    }
    EXPECT_EQ(cacheSize(), before);
    // The read snapshot has ended: a write transaction can begin.
    addLocation("News", "http://b.example/", "B");
}

} // namespace
} // namespace qv::exporting
