/*
 * Checks a single LinkTester against the loopback server: verdict, status text, progress steps and
 * moved-to address. Tests build a tester from m_options, call test() with one address and inspect
 * the verdict it returns; a callback given to test() receives percent and status text on the way.
 * test() blocks its caller, so the cancel test runs it on a second thread and calls cancel() from
 * the first.
 */
#include "linkcheck/LinkTester.h"

#include "LinkFixture.h"

#include <future>
#include <utility>

namespace qv::linkcheck {
namespace {

using Clock = std::chrono::steady_clock;

class LinkTesterTest : public LinkFixture {};

TEST_F(LinkTesterTest, VerdictsFollowTheAnswer) {
    for (const auto& testCase : cases()) {
        const auto started = Clock::now();
        const auto verdict = LinkTester(m_options).test(testCase.location);
        EXPECT_EQ(verdict.result, testCase.result) << testCase.name << ": " << verdict.statusText;
        EXPECT_EQ(verdict.movedTo, testCase.movedTo) << testCase.name;
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(10)) << testCase.name;
    }
}

TEST_F(LinkTesterTest, PassingTestRunsEveryStepAndSendsTheUserAgent) {
    std::vector<std::pair<int, std::string>> steps;
    const auto verdict =
        LinkTester(m_options).test(m_server.url("/page"), [&](int percent, std::string_view status) {
            steps.emplace_back(percent, std::string(status));
        });
    EXPECT_EQ(verdict.result, LinkResult::Passed);
    EXPECT_EQ(verdict.statusText, "");
    EXPECT_EQ(verdict.response, "HTTP/1.1 200 OK");
    EXPECT_EQ(verdict.httpStatus, 200);
    // Percentage and text change separately: 70 is reported twice, first with the reading text,
    // then with the text cleared.
    const std::vector<std::pair<int, std::string>> expected = {
        {10, ""},
        {20, "Waiting for response"},
        {30, "Waiting for response"},
        {40, "Waiting for response"},
        {50, "Waiting for response"},
        {60, "Waiting for response"},
        {70, "Reading HTML document"},
        {70, ""},
        {80, ""},
        {90, ""},
    };
    EXPECT_EQ(steps, expected);
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(m_server.requests().front().userAgent, "Quorvane-Pro 2.000000b");
}

// An address longer than URL:MovedTo holds would be stored cut, a broken address.
TEST_F(LinkTesterTest, RedirectToAnAddressTooLongToKeepLeavesMovedToAndSaysWhy) {
    // The path alone is 5 + 2100 = 2105 characters, over the 2048 limit before the host is added.
    // The page behind it is good, so the link passes and only the move is dropped.
    const std::string far = "/far/" + std::string(2100, 'a');
    m_server.route(far, {.body = "<html>there</html>"});
    m_server.route("/moved-far", {.status = 302, .location = far});
    const auto verdict = LinkTester(m_options).test(m_server.url("/moved-far"));
    EXPECT_EQ(verdict.result, LinkResult::Passed);
    EXPECT_EQ(verdict.movedTo, "");
    EXPECT_EQ(verdict.statusText, "Moved to an address of more than 2048 characters, too long to keep: the "
                                  "moved-to address is left as it was.");
}

TEST_F(LinkTesterTest, HeaderLineBeyondTheLimitIsNamedAsSuch) {
    // Location serves only to carry a line of 10 MB, about a hundred times the 100 KB that the
    // message names.
    m_server.route("/huge-header", {.body = "fine", .location = std::string(10 * 1024 * 1024, 'h')});
    const auto verdict = LinkTester(m_options).test(m_server.url("/huge-header"));
    EXPECT_EQ(verdict.result, LinkResult::Failed);
    EXPECT_EQ(verdict.statusText,
              "A header line of the answer is longer than 100 KB: the answer cannot be read.");
}

TEST_F(LinkTesterTest, FailuresSayWhy) {
    const auto notFound = LinkTester(m_options).test(m_server.url("/nothing-here"));
    EXPECT_EQ(notFound.statusText, "HTTP/1.1 404 Not Found");
    // endStep tells how far the test came: a failing status ends it at 2, while a 404 found in the
    // page ends it at 7, after the body was read.
    EXPECT_EQ(notFound.endStep, 2);

    const auto mentions = LinkTester(m_options).test(m_server.url("/mentions-404"));
    EXPECT_EQ(mentions.statusText, "<html><title>Error 404 - gone</title></html>");
    EXPECT_EQ(mentions.endStep, 7);

    const auto unresolvable = LinkTester(m_options).test("http://nowhere.invalid/");
    EXPECT_FALSE(unresolvable.statusText.empty());
}

TEST_F(LinkTesterTest, LocationNoLongerMovedReportsNoMove) {
    EXPECT_EQ(LinkTester(m_options).test(m_server.url("/moved")).movedTo, m_server.url("/page"));
    // Replaces the redirect with a plain page; movedTo must then be empty although the same
    // address was moved a moment ago.
    m_server.route("/moved", {.body = "here again"});
    const auto again = LinkTester(m_options).test(m_server.url("/moved"));
    EXPECT_EQ(again.result, LinkResult::Passed);
    EXPECT_EQ(again.movedTo, "");
}

TEST_F(LinkTesterTest, CancelEndsABlockedWaitAtOnce) {
    // 60 s keeps the time limit out of play: within the 5 s wait below, it can't be what ends the
    // test.
    m_options.totalTimeout = std::chrono::seconds(60);
    LinkTester tester(m_options);
    std::promise<void> waiting;
    auto verdict = std::async(std::launch::async, [&] {
        bool told = false;
        return tester.test(m_server.url("/silent"), [&](int percent, std::string_view) {
            // A second set_value on a promise throws, so told lets only the first report of step
            // 20 through, should it come again.
            if (percent == 20 && !std::exchange(told, true)) {
                waiting.set_value();
            }
        });
    });
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Step 20 shows that the tester is waiting, the request count that the server has the request;
    // only then is cancel() sure to meet a blocked wait.
    ASSERT_TRUE(m_server.waitForRequests(1, std::chrono::seconds(20)));
    const auto cancelled = Clock::now();
    tester.cancel();
    ASSERT_EQ(verdict.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(1));
    EXPECT_EQ(verdict.get().result, LinkResult::Cancelled);
}

} // namespace
} // namespace qv::linkcheck
