/*
 * Runs ValidateFavorites over a small list of favorites whose addresses lead to the fixture's
 * loopback server. The first test checks which entries are tested, which are listed as invalid and
 * in what order, and what the server was asked. The second cancels from another thread while the
 * check is running and expects it to return early with an empty list.
 */
#include "linkcheck/ValidateFavorites.h"

#include "LinkFixture.h"

#include <thread>

namespace qv::linkcheck {
namespace {

class ValidateFavoritesTest : public LinkFixture {
protected:
    import::FavoritesList favorites() const { import::FavoritesList list;
    list.add({"Fine"}, "Page.url", m_server.url("/page"), "", true);
    list.add({"Gone"}, "Status.url", m_server.url("/nothing-here"), "", true);
    list.add({"Gone"}, "Mentions.url", m_server.url("/mentions-404"), "", true);
    // An entry without an address is not tested and does not count: the list has five entries, but
    // the total reported is 4.
    list.add({}, "notes.txt", "", "", true);
    list.add({}, "Silent.url", m_server.url("/silent"), "", true);
    return list;
}
}; // namespace

TEST_F(ValidateFavoritesTest, ListsTheFailingFavoritesInListOrderAndTestsNoOtherFiles) {
    ValidateFavorites check(runOptions());
    std::size_t lastDone = 0;
    const auto outcome = check.run(favorites().entries, [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 4u);
        lastDone = done;
    });
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.tested, 4u);
    EXPECT_EQ(lastDone, 4u);
    std::vector<std::string> invalid;
    for (const auto& entry : outcome.invalid) {
        invalid.push_back(entry.relativePath + "|" + entry.address);
    }
    // The silent page comes last because it is last in the list; the order follows the entries,
    // not the moment a test ended.
    EXPECT_EQ(invalid, (std::vector<std::string>{"Gone/Status.url|" + m_server.url("/nothing-here"),
                                                 "Gone/Mentions.url|" + m_server.url("/mentions-404"),
                                                 "Silent.url|" + m_server.url("/silent")}));
    auto asked = pathsAsked(m_server);
    // Tests may overlap, so the order in which requests arrive is not fixed. Sorting makes the two
    // lists comparable.
    std::sort(asked.begin(), asked.end());
    // The silent one is asked twice: a time-out gets a second try.
    EXPECT_EQ(asked, (std::vector<std::string>{"(missing page)", "/mentions-404", "/nothing-here", "/page",
                                               "/silent", "/silent"}));

    import::FavoritesList allFine;
    allFine.add({}, "Page.url", m_server.url("/page"), "", true);
    EXPECT_TRUE(ValidateFavorites(runOptions()).run(allFine.entries).invalid.empty());
}

TEST_F(ValidateFavoritesTest, CancelEndsTheCheckAtOnceAndListsNothing) {
    // Far longer than the ten seconds allowed below, so the silent page cannot end the check by
    // timing out.
    m_options.totalTimeout = std::chrono::seconds(60);
    ValidateFavorites check({.test = m_options});
    std::thread canceller([&] {
        // Cancelling only after four requests have arrived makes sure that the check is under way.
        EXPECT_TRUE(m_server.waitForRequests(4, std::chrono::seconds(10)));
        check.cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = check.run(favorites().entries);
    // The thread uses check and m_server by reference, so it must end before the test returns.
    canceller.join();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.invalid.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

} // namespace qv::linkcheck
} // namespace qv::linkcheck
