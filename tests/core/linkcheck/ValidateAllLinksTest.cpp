/*
 * Runs ValidateAllLinks over a stored table against a loopback server and checks what each verdict
 * leaves in the records. Tests add locations, call run and then fetch the records again, so they
 * see what was written and not only the returned outcome. The clock is fixed, which makes the
 * stored validation date a known number. Every call of run builds a new validation on the same
 * session, so results that must outlast a run can only come from the table.
 */
#include "linkcheck/ValidateAllLinks.h"

#include "../store/StoreFixture.h"
#include "LinkFixture.h"

namespace qv::linkcheck {
namespace {

using store::StoreResult;

class ValidateAllLinksTest : public test::StoreFixture {
protected:
    WithoutProxies m_noProxies;
    test::LoopbackHttpServer m_server;
    // The first number is the day that a written record shows in LastValidated. A record with
    // another value there was not written by the run.
    shell::FixedClock m_clock{82000, 100};

    void SetUp() override {
        m_server.route("/page", {.body = "<html>fine</html>"});
        m_server.route("/moved", {.status = 301, .location = "/page"});
        addCategory("Sites");
    }

    // Fetches a fresh copy by the address key on each call. Changes made by a run show only in a
    // copy fetched after it.
    store::LocationsRecord stored(const std::string& location) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        store::LocationsRecord key;
        key.Location = location;
        store::LocationsRecord record;
        EXPECT_EQ(locations.fetch(store::LocationsKeys::K_Location, key, record), StoreResult::Ok)
            << location;
        return record;
    }

    ValidateAllOutcome run(bool includeSecure = false) {
        ValidateAllOptions options;
        options.includeSecure = includeSecure;
        // Bounds each test, so that an address without an answer cannot hold up the suite for
        // long.
        options.engine.test.totalTimeout = std::chrono::seconds(5);
        ValidateAllLinks validation(*session, m_clock, options);
        return validation.run();
    }
};

TEST_F(ValidateAllLinksTest, storesEachVerdictWithTodaysDateAndKeepsOtherFields) {
    const std::string page = m_server.url("/page");
    const std::string missing = m_server.url("/missing");
    const std::string moved = m_server.url("/moved");
    for (const auto& location : {page, missing, moved}) {
        ASSERT_EQ(addLocation(location, "Sites", "described " + location), StoreResult::Ok);
    }
    const auto outcome = run();
    EXPECT_EQ(outcome.selected, 3u);
    EXPECT_EQ(outcome.written, 3u);
    EXPECT_FALSE(outcome.cancelled || outcome.writeFailed);
    // A moved address whose target answers is counted twice: page and moved make 2 passed, missing
    // makes 1 failed, and the 1 moved is already among the passed.
    EXPECT_EQ(summaryText(outcome), "3 tested: 2 passed, 1 failed, 1 moved");

    EXPECT_EQ(stored(page).Validated, 1);
    EXPECT_EQ(stored(page).LastValidated, 82000);
    EXPECT_EQ(stored(page).Description.str(), "described " + page);
    // Validated holds 1 after a pass and 2 after a failure. A location that was not tested keeps
    // the value it had.
    EXPECT_EQ(stored(missing).Validated, 2);
    EXPECT_EQ(stored(moved).Validated, 1);
    // The record keeps its own address, and only MovedTo names the target. The id is handed out in
    // movedIds so that the move can be applied separately.
    EXPECT_EQ(stored(moved).MovedTo.str(), page);
    EXPECT_EQ(outcome.movedIds, std::vector<std::int64_t>{stored(moved).identity.rowId});
    EXPECT_EQ(stored(missing).LastError.str(), "404 Not Found");
    EXPECT_EQ(stored(page).LastError.str(), "");
}

// The reason of a failure stays until a test passes; a site that asks to wait changes nothing.
TEST_F(ValidateAllLinksTest, keepsTheReasonOfAFailureUntilATestPasses) {
    const std::string flaky = m_server.url("/flaky");
    const std::string busy = m_server.url("/busy");
    // One answer is used up per run: 410 in the first, 410 in the second and the page in the
    // third. This holds because a 410 is not tried again within a run.
    m_server.routeSequence("/flaky", {{.status = 410}, {.status = 410}, {.body = "<html>back</html>"}});
    // This answer never changes, so the location stays untested however often it is asked. A wait
    // of 0 keeps the repeated tries short.
    m_server.route("/busy", {.status = 429, .headers = {"Retry-After: 0"}});
    ASSERT_EQ(addLocation(flaky, "Sites"), StoreResult::Ok);
    ASSERT_EQ(addLocation(busy, "Sites"), StoreResult::Ok);
    {
        // Gives the busy location an earlier failure dated 81000. Had the run written to it, the
        // date would be 82000 and the reason would differ.
        auto& locations = session->locations();
        store::TableUse use(locations);
        auto record = stored(busy);
        record.Validated = 2;
        record.LastValidated = 81000;
        record.LastError = "host not found";
        ASSERT_EQ(locations.update(record), StoreResult::Ok);
    }
    const auto first = run();
    EXPECT_EQ(summaryText(first),
              "1 tested: 0 passed, 1 failed, 0 moved; 1 not tested: the site asked to wait");
    EXPECT_EQ(stored(flaky).LastError.str(), "410 Gone");
    const auto kept = stored(busy);
    EXPECT_EQ(kept.Validated, 2);
    EXPECT_EQ(kept.LastValidated, 81000);
    EXPECT_EQ(kept.LastError.str(), "host not found");

    (void)run();
    // The second failure leaves the same reason in place; the pass in the next run clears it.
    EXPECT_EQ(stored(flaky).LastError.str(), "410 Gone");
    (void)run();
    EXPECT_EQ(stored(flaky).Validated, 1);
    EXPECT_EQ(stored(flaky).LastError.str(), "");
}

TEST_F(ValidateAllLinksTest, onlyAddressesBeginningExactlyWithHttpAreTested) {
    const std::string page = m_server.url("/page");
    // Only the four letters of the scheme change, so this address still leads to the page that
    // answers. It stays out because of its spelling, not because a test failed.
    const std::string upper = "HTTP" + page.substr(4);
    // Nothing listens on that port: the secure test fails at once instead of waiting for a handshake.
    const RefusedPort refused;
    const std::string secure = "https://127.0.0.1:" + refused.text() + "/page";
    ASSERT_EQ(addLocation(upper, "Sites"), StoreResult::Ok);
    ASSERT_EQ(addLocation(secure, "Sites"), StoreResult::Ok);
    ASSERT_EQ(addLocation(" " + page, "Sites"), StoreResult::Ok);
    const auto withoutSecure = run();
    EXPECT_EQ(withoutSecure.selected, 0u) << "a table without http:// locations starts no test";
    EXPECT_EQ(summaryText(withoutSecure),
              "0 tested: 0 passed, 0 failed, 0 moved; 1 https:// location left out "
              "(Also test https:// links in Tools › Options)");
    EXPECT_EQ(stored(upper).LastValidated, 0);
    EXPECT_EQ(stored(secure).Validated, 0);

    const auto withSecure = run(true);
    EXPECT_EQ(withSecure.selected, 1u) << "the option adds https:// locations, nothing else";
    // The refused connection is stored as an ordinary failure with the run's date, which shows
    // that the location really was tested this time.
    EXPECT_EQ(stored(secure).Validated, 2);
    EXPECT_EQ(stored(secure).LastValidated, 82000);
    EXPECT_EQ(withSecure.secureLeftOut, 0u);
}

} // namespace
} // namespace qv::linkcheck
