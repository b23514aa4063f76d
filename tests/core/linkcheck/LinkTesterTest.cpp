/*
 * Tests single links against a loopback server and checks the verdict, its texts, the redirects
 * followed and the progress reported. LinkFixture supplies the server with its routes, the refused
 * port and short time limits; it is built anew for each test, so routes and options changed in one
 * do not reach another. Most tests call LinkTester on their own thread and inspect the verdict it
 * returns. The last one runs it on a second thread, because it has to cancel a test while that
 * test is waiting.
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
        // Each case gets a new tester, so no verdict can depend on an earlier case.
        const auto verdict = LinkTester(runOptions()).test(testCase.location);
        EXPECT_EQ(verdict.result, testCase.result) << testCase.name << ": " << verdict.statusText;
        EXPECT_EQ(verdict.movedTo, testCase.movedTo) << testCase.name;
        EXPECT_EQ(verdict.reason, testCase.reason) << testCase.name;
        // Far above the fixture's limits of 2 s to connect and 0.4 s in total, so only a wait that
        // ignores them fails here, not a slow machine.
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(10)) << testCase.name;
    }
}

TEST_F(LinkTesterTest, PassingTestRunsEveryStepAndSendsTheUserAgent) {
    std::vector<std::pair<int, std::string>> steps;
    const auto verdict =
        LinkTester(runOptions()).test(m_server.url("/page"), [&](int percent, std::string_view status) {
            // The status is copied because the view need not outlive the call.
            steps.emplace_back(percent, std::string(status));
        });
    EXPECT_EQ(verdict.result, LinkResult::Passed);
    EXPECT_EQ(verdict.statusText, "");
    EXPECT_EQ(verdict.response, "HTTP/1.1 200 OK");
    EXPECT_EQ(verdict.httpStatus, 200);
    // The order and the repeats count: 70 comes twice, first with the reading status and then with
    // the status cleared.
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
    // A page that passes costs a second request, for a page that cannot exist. pathsAsked()
    // replaces that path, a slash and 24 lower case letters, with a fixed text so the list can be
    // compared.
    EXPECT_EQ(pathsAsked(m_server), (std::vector<std::string>{"/page", "(missing page)"}));
    for (const auto& request : m_server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.userAgent, "Quorvane-Pro 2.000000b");
    }
}

// An address longer than URL:MovedTo holds would be stored cut, a broken address.
TEST_F(LinkTesterTest, RedirectToAnAddressTooLongToKeepLeavesMovedToAndSaysWhy) {
    // The path alone has 2105 characters, beyond the limit of 2048 before the host is added.
    const std::string far = "/far/" + std::string(2100, 'a');
    m_server.route(far, {.body = "<html>there</html>"});
    m_server.route("/moved-far", {.status = 302, .location = far});
    const auto verdict = LinkTester(runOptions()).test(m_server.url("/moved-far"));
    // The page was reached, so the link passes; only the new address is dropped, and the status
    // text says so.
    EXPECT_EQ(verdict.result, LinkResult::Passed);
    EXPECT_EQ(verdict.movedTo, "");
    EXPECT_EQ(verdict.statusText, "Moved to an address of more than 2048 characters, too long to keep: the "
                                  "moved-to address is left as it was.");
}

TEST_F(LinkTesterTest, HeaderLineBeyondTheLimitIsNamedAsSuch) {
    // No redirect status is set, so it is the length of the Location line, 10 MB, that makes the
    // test fail.
    m_server.route("/huge-header", {.body = "fine", .location = std::string(10 * 1024 * 1024, 'h')});
    const auto verdict = LinkTester(runOptions()).test(m_server.url("/huge-header"));
    EXPECT_EQ(verdict.result, LinkResult::Failed);
    EXPECT_EQ(verdict.statusText,
              "A header line of the answer is longer than 100 KB: the answer cannot be read.");
}

TEST_F(LinkTesterTest, FailuresSayWhy) {
    const auto notFound = LinkTester(runOptions()).test(m_server.url("/nothing-here"));
    EXPECT_EQ(notFound.statusText, "HTTP/1.1 404 Not Found");
    // The status line is enough to fail here, whereas a 404 in the text is found only at step 7,
    // once the page has been read.
    EXPECT_EQ(notFound.endStep, 2);

    const auto mentions = LinkTester(runOptions()).test(m_server.url("/mentions-404"));
    EXPECT_EQ(mentions.statusText, "<html><title>Error 404 - gone</title></html>");
    EXPECT_EQ(mentions.endStep, 7);

    // The text shown is whole characters: a block that ends inside one leaves its start out, a page
    // that is not UTF-8 is read as Windows-1252.
    const auto cut = LinkTester(runOptions()).test(m_server.url("/cut-character"));
    EXPECT_EQ(cut.result, LinkResult::Failed);
    // The title takes 18 bytes, and with 1005 letters that makes 1023. Byte 1024 is the first half
    // of "é" and is left out.
    EXPECT_EQ(cut.statusText, "<title>404</title>" + std::string(1005, 'a'));
    const auto latin = LinkTester(runOptions()).test(m_server.url("/latin-404"));
    EXPECT_EQ(latin.result, LinkResult::Failed);
    EXPECT_EQ(latin.statusText, "<html><title>Caf\xC3\xA9 404</title></html>");

    const auto unresolvable = LinkTester(runOptions()).test(unresolvableLocation());
    // Only the presence of a text is checked here; the fixed reason, "host not found", is checked
    // through cases().
    EXPECT_FALSE(unresolvable.statusText.empty());
}

// The chain ends on a secure copy of the page, on a server whose certificate only the test trusts.
TEST_F(LinkTesterTest, ShowsEveryHopToASecureSiteAndNamesACertificateNotTrusted) {
    const auto identity = test::TlsIdentity::selfSigned();
    ASSERT_FALSE(identity.certificate.empty());
    test::LoopbackHttpServer secure("127.0.0.1", identity);
    ASSERT_TRUE(secure.listening());
    secure.route("/news", {.body = "<html><title>News</title>secure</html>"});
    m_server.route("/news", {.status = 301, .location = secure.url("/news")});
    auto trusting = runOptions();
    // A self-signed certificate is its own issuer, so it serves as the authority too.
    trusting.test.certificateAuthorities = identity.certificate;

    const auto verdict = LinkTester(trusting).test(m_server.url("/news"));
    EXPECT_EQ(verdict.result, LinkResult::Passed) << verdict.statusText;
    EXPECT_EQ(verdict.movedTo, secure.url("/news"));
    EXPECT_EQ(verdict.hops,
              (std::vector<RedirectHop>{{301, m_server.url("/news")}, {200, secure.url("/news")}}));

    const auto untrusted = LinkTester(runOptions()).test(m_server.url("/news"));
    EXPECT_EQ(untrusted.result, LinkResult::Failed);
    EXPECT_EQ(untrusted.reason, "certificate not valid: self-signed certificate");
    // The secure server is not listed, since no answer was accepted from it.
    EXPECT_EQ(untrusted.hops, (std::vector<RedirectHop>{{301, m_server.url("/news")}}));

    const auto chain = LinkTester(runOptions()).test(m_server.url("/chain10"));
    // Ten redirects make eleven hops, because the page that finally answers is one as well.
    ASSERT_EQ(chain.hops.size(), 11u);
    EXPECT_EQ(chain.hops.front(), (RedirectHop{301, m_server.url("/chain10")}));
    EXPECT_EQ(chain.hops.back(), (RedirectHop{200, m_server.url("/chain0")}));
}

TEST_F(LinkTesterTest, LocationNoLongerMovedReportsNoMove) {
    EXPECT_EQ(LinkTester(runOptions()).test(m_server.url("/moved")).movedTo, m_server.url("/page"));
    // Replaces the redirect with a page at the same address, so the second verdict must come from
    // the new answer.
    m_server.route("/moved", {.body = "here again"});
    const auto again = LinkTester(runOptions()).test(m_server.url("/moved"));
    EXPECT_EQ(again.result, LinkResult::Passed);
    EXPECT_EQ(again.movedTo, "");
}

TEST_F(LinkTesterTest, CancelEndsABlockedWaitAtOnce) {
    // Must be set before runOptions() copies it. With the fixture's 0.4 s the wait could time out
    // before the cancel.
    m_options.totalTimeout = std::chrono::seconds(60);
    // The tester and the promise are declared before the future, whose destructor waits for the
    // task; the task therefore never outlives what it refers to.
    LinkTester tester(runOptions());
    std::promise<void> waiting;
    auto verdict = std::async(std::launch::async, [&] {
        bool told = false;
        return tester.test(m_server.url("/silent"), [&](int percent, std::string_view) {
            // A promise can be set only once and throws the second time, so a repeated report of
            // 20 percent must not reach it.
            if (percent == 20 && !std::exchange(told, true)) {
                waiting.set_value();
            }
        });
    });
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Together with the promise this shows that the request has arrived and the tester is waiting
    // for an answer that never comes.
    ASSERT_TRUE(m_server.waitForRequests(1, std::chrono::seconds(20)));
    const auto cancelled = Clock::now();
    tester.cancel();
    ASSERT_EQ(verdict.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(1));
    EXPECT_EQ(verdict.get().result, LinkResult::Cancelled);
}

} // namespace
} // namespace qv::linkcheck
