/*
 * Covers the path of a link test from its settings and the choice of addresses to a whole
 * ValidationRun. The run tests turn addresses into jobs, let the run test them against loopback
 * servers and collect the verdicts in a callback. They then compare the verdicts with the expected
 * ones, and often the servers' request logs too, since limits, waits, retries and shared
 * connections show only there. Servers on different 127.0.0.x addresses stand for different sites.
 */
#include "linkcheck/ValidationRun.h"
#include "linkcheck/LinkSelection.h"
#include "linkcheck/LinkTestSettings.h"
#include "linkcheck/LinkTester.h"

#include "LinkFixture.h"
#include "support/TestDirectory.h"

#include <ctime>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace qv::linkcheck {
namespace {

using Clock = std::chrono::steady_clock;

// A value that is not a whole number keeps the default and is named once; numbers out of range are
// brought into it, a blank value is the default without a word.
TEST(LinkTestSettings, ValuesThatAreNotNumbersKeepTheirDefaults) {
    const test::TestDirectory directory;
    const shell::IniFile ini(directory.path() / "QUORVA.INI");
    // Each case holds the text, the seconds expected and whether the value is named as unreadable.
    // The range is 1 to 3600: 0 and -5 become 1, and 99999 becomes 3600. Blanks around a number
    // and a leading plus are accepted, but "30s" and "1.5" are refused as a whole instead of being
    // read as 30 and 1.
    const std::vector<std::tuple<std::string, long, bool>> cases = {
        {"45", 45, false},      {" 7 ", 7, false}, {"+12", 12, false}, {"0", 1, false},   {"-5", 1, false},
        {"99999", 3600, false}, {"", 30, false},   {"abc", 30, true},  {"30s", 30, true}, {"1.5", 30, true},
    };
    for (const auto& [value, seconds, named] : cases) {
        // A false result means that the value was written. Each pass replaces the same key, so the
        // file holds one value at a time.
        ASSERT_FALSE(ini.write("LinkTest", "TotalTimeout", value));
        std::vector<std::string> unreadable;
        const auto options = linkTestSettings(ini, &unreadable);
        EXPECT_EQ(options.test.totalTimeout, std::chrono::seconds(seconds)) << value;
        EXPECT_EQ(unreadable.empty(), !named) << value;
        // The other limit keeps its default whatever stands in TotalTimeout.
        EXPECT_EQ(options.test.connectTimeout, std::chrono::seconds(10));
    }
    // With two unreadable values the message must name both, each with its text and the default
    // used in its place.
    ASSERT_FALSE(ini.write("LinkTest", {{"TotalTimeout", "abc"}, {"Jobs", "many"}}));
    std::vector<std::string> unreadable;
    (void)linkTestSettings(ini, &unreadable);
    const auto message = unreadableSettingsMessage(unreadable);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->caption, "Link Test Settings");
    EXPECT_EQ(message->text,
              "These link test settings in section [LinkTest] of QUORVA.INI are not whole numbers:\n"
              "TotalTimeout=abc (the default 30 is used)\nJobs=many (the default 64 is used)");
    // Without unreadable values there is no message at all, rather than an empty one.
    EXPECT_FALSE(unreadableSettingsMessage({}));
}

TEST(LinkSelection, OnlyAddressesBeginningExactlyWithHttp) {
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        {"http://example.com/", true, true},          {"HTTP://example.com/", false, false},
        {"Http://example.com/", false, false},        {" http://example.com/", false, false},
        {"https://example.com/", false, true},        {"HTTPS://example.com/", false, false},
        {"http:/example.com/", false, false},         {"ftp://example.com/", false, false},
        {"mailto:someone@example.com", false, false}, {"", false, false},
    };
    for (const auto& [location, plain, withSecure] : cases) {
        EXPECT_EQ(selectedForValidation(location), plain) << location;
        EXPECT_EQ(selectedForValidation(location, true), withSecure) << location;
    }
}

class ValidationRunTest : public LinkFixture {
protected:
    // Numbers the jobs from 100 in list order, so a verdict can be traced back to its address: the
    // third location gets id 102. The offset also keeps an id from being mistaken for an index.
    std::vector<LinkJob> jobsFor(const std::vector<std::string>& locations) const {
        std::vector<LinkJob> jobs;
        for (std::size_t i = 0; i < locations.size(); ++i) {
            jobs.push_back({static_cast<std::int64_t>(100 + i), locations[i]});
        }
        return jobs;
    }
};

TEST_F(ValidationRunTest, GivesEveryAddressTheVerdictOfTheSingleTester) {
    const auto testCases = cases();
    std::vector<std::string> locations;
    for (const auto& testCase : testCases) {
        locations.push_back(testCase.location);
    }
    std::map<std::int64_t, LinkVerdict> verdicts;
    std::vector<std::size_t> progress;
    const auto callerThread = std::this_thread::get_id();
    ValidationRun run(runOptions());
    const auto summary = run.run(
        jobsFor(locations),
        [&](const LinkJob& job, const LinkVerdict& verdict) {
            // Verdicts arrive on the thread that called run, which is why the callbacks can fill
            // the map and the list without a lock.
            EXPECT_EQ(std::this_thread::get_id(), callerThread);
            // The insertion fails if the id is there already, so this also catches a job that is
            // reported twice.
            EXPECT_TRUE(verdicts.emplace(job.id, verdict).second) << job.location;
        },
        [&](std::size_t done, std::size_t total) {
            EXPECT_EQ(total, testCases.size());
            progress.push_back(done);
        });

    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(summary.judged, testCases.size());
    EXPECT_EQ(summary.untested, 0u);
    // One progress call per address, the last of them with the full count.
    ASSERT_EQ(progress.size(), testCases.size());
    EXPECT_EQ(progress.back(), testCases.size());
    for (std::size_t i = 0; i < testCases.size(); ++i) {
        const auto& alone = LinkTester(runOptions()).test(testCases[i].location);
        // Uses the same numbering as jobsFor. A job without a verdict makes at() throw instead of
        // comparing an empty one.
        const auto& together = verdicts.at(static_cast<std::int64_t>(100 + i));
        EXPECT_EQ(together.result, testCases[i].result) << testCases[i].name;
        // Tested alone or among others, an address must come to the same end, including where it
        // moved to, the step it ended at and the reason.
        EXPECT_EQ(together.result, alone.result) << testCases[i].name;
        EXPECT_EQ(together.movedTo, alone.movedTo) << testCases[i].name;
        EXPECT_EQ(together.endStep, alone.endStep) << testCases[i].name;
        EXPECT_EQ(together.reason, alone.reason) << testCases[i].name;
    }
}

TEST_F(ValidationRunTest, KeepsToTheLimitPerHost) {
    // A second loopback address counts as another host, so each server should see a limit of its
    // own.
    test::LoopbackHttpServer other("127.0.0.2");
    ASSERT_TRUE(other.listening());
    const test::HttpRoute slow{.body = "slow page", .delay = std::chrono::milliseconds(150)};
    std::vector<std::string> locations;
    for (int i = 0; i < 12; ++i) {
        const auto path = "/slow" + std::to_string(i);
        m_server.route(path, slow);
        other.route(path, slow);
        // The addresses of the two hosts alternate, so both have work waiting from the start.
        locations.push_back(m_server.url(path));
        locations.push_back(other.url(path));
    }
    // Every page answers after its delay: the fixture's short limit, kept for pages that never
    // answer, would leave a busy machine little more than the delay itself.
    m_options.totalTimeout = std::chrono::seconds(60);
    std::size_t passed = 0;
    // The overall limit of 16 is well above the 8 tests that two hosts may have at 4 each, so the
    // limit per host is the one that takes effect.
    const auto summary = ValidationRun({.maxParallel = 16, .maxPerHost = 4, .test = m_options})
                             .run(jobsFor(locations), [&](const LinkJob&, const LinkVerdict& verdict) {
                                 passed += verdict.result == LinkResult::Passed ? 1 : 0;
                             });
    EXPECT_EQ(summary.judged, locations.size());
    EXPECT_EQ(passed, locations.size());
    for (const auto* server : {&m_server, &other}) {
        // The upper bound checks the limit. The lower bound is needed because a run that tested
        // one page after another would meet the upper one too.
        EXPECT_LE(server->peakInFlight(server->address()), 4u);
        EXPECT_GE(server->peakInFlight(server->address()), 2u) << "tests on one host should overlap";
    }
}

// What one test ends with when its site asks to wait or falters, and how often it was asked.
TEST_F(ValidationRunTest, SitesThatAskToWaitOrFalterAreAskedAgain) {
    using test::HttpRoute;
    const HttpRoute page{.body = "<html>here now</html>"};
    // Builds an answer that asks for a wait, given in seconds or as a date. The status is 429
    // unless the case names another.
    const auto waitFor = [](const std::string& value, int status = 429) {
        return HttpRoute{.status = status, .headers = {"Retry-After: " + value}};
    };
    // Retry-After may hold an HTTP date in GMT. The present moment is used, so the wait is over
    // practically as soon as the answer arrives.
    char now[64];
    const std::time_t clock = std::time(nullptr);
    std::strftime(now, sizeof now, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&clock));
    struct RetryCase {
        const char* name;
        std::vector<HttpRoute> answers; // the last one answers every further request
        LinkResult result;
        std::string reason;
        // Counts requests for the case's own path only, since the run may also ask the site for a
        // page that cannot exist.
        std::size_t requests;
    };
    // A site that asks to wait is asked up to three times in all, and then the address is left
    // untested, not failed. A wait of 120 seconds is too long to sit out, so that test ends after
    // one request. Resets, 502, 504 and a 503 without Retry-After get one more try and then fail,
    // while a 404 is final at once.
    const std::vector<RetryCase> cases = {
        {"429, then the page", {waitFor("0"), page}, LinkResult::Passed, "", 2},
        {"503 until a date, then the page", {waitFor(now, 503), page}, LinkResult::Passed, "", 2},
        {"429 without saying how long", {{.status = 429}, page}, LinkResult::Passed, "", 2},
        {"429 after every try", {waitFor("0")}, LinkResult::NotTested, std::string(AskedToWait), 3},
        {"asks for longer than the longest wait",
         {waitFor("120"), page},
         LinkResult::NotTested,
         std::string(AskedToWait),
         1},
        {"reset once", {{.reset = true}, page}, LinkResult::Passed, "", 2},
        {"reset every time", {{.reset = true}}, LinkResult::Failed, "connection reset", 2},
        {"502 once", {{.status = 502}, page}, LinkResult::Passed, "", 2},
        {"504 every time", {{.status = 504}}, LinkResult::Failed, "504 Gateway Timeout", 2},
        {"503 without Retry-After", {{.status = 503}}, LinkResult::Failed, "503 Service Unavailable", 2},
        {"404 is not tried again", {{.status = 404}, page}, LinkResult::Failed, "404 Not Found", 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case needs its own path, because one server serves them all and its log goes on
        // growing from case to case.
        const auto path = "/retry" + std::to_string(i);
        m_server.routeSequence(path, cases[i].answers);
        std::optional<LinkVerdict> verdict;
        ValidationRun(runOptions())
            .run(jobsFor({m_server.url(path)}),
                 [&](const LinkJob&, const LinkVerdict& reported) { verdict = reported; });
        ASSERT_TRUE(verdict) << cases[i].name;
        EXPECT_EQ(verdict->result, cases[i].result) << cases[i].name;
        EXPECT_EQ(verdict->reason, cases[i].reason) << cases[i].name;
        // The flag goes together with NotTested here; a test that passed after waiting does not
        // carry it.
        EXPECT_EQ(verdict->askedToWait, cases[i].result == LinkResult::NotTested) << cases[i].name;
        const auto asked = pathsAsked(m_server);
        EXPECT_EQ(static_cast<std::size_t>(std::count(asked.begin(), asked.end(), path)), cases[i].requests)
            << cases[i].name;
    }
}

// The busy site gets nothing for the second it asked for; the other site is tested meanwhile.
TEST_F(ValidationRunTest, WaitsAsAskedForThatSiteOnly) {
    test::LoopbackHttpServer other("127.0.0.2");
    ASSERT_TRUE(other.listening());
    m_server.routeSequence("/busy",
                           {{.status = 429, .headers = {"Retry-After: 1"}}, {.body = "<html>ok</html>"}});
    // Six addresses: two on the busy site and four on the other. The busy one is first, so its
    // wait begins while the rest are still to be tested.
    std::vector<std::string> locations = {m_server.url("/busy"), m_server.url("/page")};
    for (int i = 0; i < 4; ++i) {
        other.route("/b" + std::to_string(i), {.body = "<html>other site</html>"});
        locations.push_back(other.url("/b" + std::to_string(i)));
    }
    std::vector<std::string> order;
    std::vector<std::pair<TestStage, std::chrono::milliseconds>> stages;
    auto options = runOptions();
    options.maxPerHost = 1; // the page of the busy site waits its turn behind the busy one
    ValidationRun(options).run(
        jobsFor(locations),
        [&](const LinkJob& job, const LinkVerdict& verdict) {
            EXPECT_EQ(verdict.result, LinkResult::Passed) << job.location;
            order.push_back(job.location);
        },
        {},
        [&](const LinkJob& job, TestStage stage, std::chrono::milliseconds wait) {
            // Only the waiting stage of the busy address is collected; other stages and addresses
            // would depend on timing.
            if (job.location == m_server.url("/busy") && stage == TestStage::Waiting) {
                stages.emplace_back(stage, wait);
            }
        });
    ASSERT_EQ(order.size(), locations.size());
    for (std::size_t i = 0; i < 4; ++i) {
        // rfind with position 0 looks at the start only, so it serves as a test for the prefix.
        // The four verdicts of the other site fill places 0 to 3, and the two of the busy site
        // follow.
        EXPECT_EQ(order[i].rfind(other.url("/b"), 0), 0u) << "the other site's verdicts come first";
    }
    // Exactly one wait is reported, with the length the site asked for.
    EXPECT_EQ(stages, (std::vector<std::pair<TestStage, std::chrono::milliseconds>>{
                          {TestStage::Waiting, std::chrono::seconds(1)}}));
    const auto requests = m_server.requests();
    // The first request to this server is the one answered with 429, so the wait is measured from
    // there.
    const auto firstAsked = requests.front().at;
    for (std::size_t i = 1; i < requests.size(); ++i) {
        // Holds for every later request to the busy site, not just the repeated one. The bound is
        // 10 milliseconds below the full second, to leave some room in the timing.
        EXPECT_GE(requests[i].at - firstAsked, std::chrono::milliseconds(990)) << requests[i].path;
    }
    for (const auto& request : other.requests()) {
        // The other site's requests must all fall within that same second; had the wait held up
        // the whole run, they would come after it.
        EXPECT_LT(request.at - firstAsked, std::chrono::milliseconds(990)) << request.path;
    }
}

TEST_F(ValidationRunTest, TestsOfASiteShareItsConnections) {
    std::vector<std::string> locations;
    for (int i = 0; i < 12; ++i) {
        const auto path = "/shared" + std::to_string(i);
        // Half of them longer than the block a test reads: those are read on to their end.
        m_server.route(path, {.body = "<html>" + std::string(i % 2 == 0 ? 300 : 20000, 'x') + "</html>"});
        locations.push_back(m_server.url(path));
    }
    std::size_t passed = 0;
    // Two tests at a time on one host, so two connections are enough if each is used again.
    ValidationRun({.maxPerHost = 2, .test = m_options})
        .run(jobsFor(locations), [&](const LinkJob&, const LinkVerdict& verdict) {
            passed += verdict.result == LinkResult::Passed ? 1 : 0;
        });
    EXPECT_EQ(passed, locations.size());
    std::set<std::size_t> connections;
    for (const auto& request : m_server.requests()) {
        connections.insert(request.connection);
    }
    // Twelve pages and one extra request make 13. The extra one is made once for the site, not
    // once per page.
    EXPECT_EQ(m_server.requests().size(), locations.size() + 1) << "the pages and one page that cannot exist";
    // Thirteen requests over at most two connections show that they were reused, also after the
    // long pages.
    EXPECT_LE(connections.size(), 2u);
}

// A secure site that offers HTTP/2 gets all its tests over one connection; one that does not gets
// HTTP/1.1.
TEST_F(ValidationRunTest, SecureSitesAreAskedOverHttp2WhereTheyOfferIt) {
    const auto identity = test::TlsIdentity::selfSigned();
    // The third argument makes this server offer HTTP/2. The other one has the same certificate
    // but no such offer, so the protocol is the only difference between them.
    test::LoopbackHttpServer offering("127.0.0.1", identity, true);
    test::LoopbackHttpServer plain("127.0.0.1", identity);
    ASSERT_TRUE(offering.listening() && plain.listening());
    std::vector<std::string> locations;
    for (int i = 0; i < 8; ++i) {
        const auto path = "/secure" + std::to_string(i);
        for (auto* server : {&offering, &plain}) {
            server->route(
                path, {.body = "<html><title>Secure</title>" + std::string(i % 2 == 0 ? 100 : 3000, 'z')});
            locations.push_back(server->url(path));
        }
    }
    auto options = runOptions();
    // The certificate is self-signed, so it has to be given as its own authority for the secure
    // tests to pass.
    options.test.certificateAuthorities = identity.certificate;
    std::size_t passed = 0;
    ValidationRun(options).run(jobsFor(locations), [&](const LinkJob& job, const LinkVerdict& verdict) {
        EXPECT_EQ(verdict.result, LinkResult::Passed) << job.location << ": " << verdict.statusText;
        passed += verdict.result == LinkResult::Passed ? 1 : 0;
    });
    EXPECT_EQ(passed, locations.size());
    std::set<std::size_t> connections;
    for (const auto& request : offering.requests()) {
        EXPECT_EQ(request.protocol, "HTTP/2") << request.path;
        connections.insert(request.connection);
    }
    // Eight pages were routed on this server; the ninth request is the extra one.
    EXPECT_EQ(offering.requests().size(), 9u) << "the pages and one page that cannot exist";
    EXPECT_EQ(connections.size(), 1u);
    // Sharing one connection does not lift the limit: no more than four requests are open on it at
    // a time.
    EXPECT_LE(offering.peakInFlight(offering.address()), 4u);
    for (const auto& request : plain.requests()) {
        EXPECT_EQ(request.protocol, "HTTP/1.1") << request.path;
    }
}

// One site answers every address with its sale page, one with its app's page, one sends every
// address to its front page; the fixture's site answers an unknown address with 404.
TEST_F(ValidationRunTest, APageTheSiteGivesForEveryAddressFails) {
    // Each server has its own loopback address, so each is judged as a site of its own, with its
    // own answer for unknown pages.
    test::LoopbackHttpServer parked("127.0.0.3");
    test::LoopbackHttpServer app("127.0.0.4");
    test::LoopbackHttpServer sending("127.0.0.5");
    ASSERT_TRUE(parked.listening() && app.listening() && sending.listening());
    // The fallback answers every path without a route, so the front page, the item and the news
    // all get this same page.
    parked.setFallback({.body = "<html><head><title>This domain is for sale</title></head>" +
                                std::string(2000, 'x') + "</html>"});
    app.setFallback({.body = "<html><head><title>App</title></head>" + std::string(1000, 'y') + "</html>"});
    // As long as the fallback page but with another title, so it counts as a page of its own.
    app.route("/article", {.body = "<html><head><title>An article</title></head>" + std::string(1000, 'y')});
    // The reverse case: the title is that of the fallback page, but the text is 3000 characters
    // instead of 1000, and it passes too. Failing takes more than an equal title.
    app.route("/longer", {.body = "<html><head><title>App</title></head>" + std::string(3000, 'y')});
    sending.setFallback({.status = 302, .location = "/front"});
    // Needs a route of its own; otherwise the fallback would send /front to itself again and
    // again.
    sending.route("/front", {.body = "<html><title>Front page</title></html>"});
    sending.route("/kept", {.body = "<html><title>Kept</title></html>"});
    // The front page of the parked site passes although it is the same page that fails under
    // /shop/item and /news. On the fixture's site even the empty page passes, because unknown
    // addresses get a 404 there.
    const std::vector<std::pair<std::string, LinkResult>> expected = {
        {parked.url("/"), LinkResult::Passed},       {parked.url("/shop/item"), LinkResult::Failed},
        {parked.url("/news"), LinkResult::Failed},   {app.url("/article"), LinkResult::Passed},
        {app.url("/settings"), LinkResult::Failed},  {app.url("/longer"), LinkResult::Passed},
        {sending.url("/gone"), LinkResult::Failed},  {sending.url("/kept"), LinkResult::Passed},
        {m_server.url("/page"), LinkResult::Passed}, {m_server.url("/empty"), LinkResult::Passed},
    };
    std::vector<std::string> locations;
    for (const auto& [location, result] : expected) {
        locations.push_back(location);
    }
    std::map<std::string, LinkVerdict> verdicts;
    ValidationRun(runOptions()).run(jobsFor(locations), [&](const LinkJob& job, const LinkVerdict& verdict) {
        verdicts[job.location] = verdict;
    });
    for (const auto& [location, result] : expected) {
        EXPECT_EQ(verdicts[location].result, result) << location;
        EXPECT_EQ(verdicts[location].reason, result == LinkResult::Failed ? AnswersEveryAddress : "")
            << location;
    }
    // The address was redirected to /front, but a redirect given for every address says nothing
    // about where this page went, so it is not kept as the new address.
    EXPECT_EQ(verdicts[sending.url("/gone")].movedTo, "");
    for (const auto* server : {&parked, &app, &sending, &m_server}) {
        const auto asked = pathsAsked(*server);
        // The page that cannot exist is asked for once per site, however many of its addresses are
        // tested: three on the parked site still make one request.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "(missing page)"), 1) << server->address();
    }
}

TEST_F(ValidationRunTest, CancelEndsRunningTestsAndStartsNoMore) {
    // With a limit this long the silent pages cannot time out during the test, so only the cancel
    // can end them.
    m_options.totalTimeout = std::chrono::seconds(60);
    // The two silent pages come first and take both places that maxParallel allows, so the three
    // after them cannot start before the cancel.
    const auto jobs = jobsFor({m_server.url("/silent"), m_server.url("/silent"), m_server.url("/page"),
                               m_server.url("/page"), m_server.url("/page")});
    ValidationRun run({.maxParallel = 2, .test = m_options});
    std::vector<std::pair<std::int64_t, LinkResult>> reported;
    // run blocks its caller, so it gets a thread of its own, and the verdicts are collected there.
    // The future is declared after run and reported: if an assertion ends the test early, its
    // destructor waits for that thread before they are destroyed.
    auto summary = std::async(std::launch::async, [&] {
        return run.run(jobs, [&](const LinkJob& job, const LinkVerdict& verdict) {
            reported.emplace_back(job.id, verdict.result);
        });
    });
    // Both silent requests must have arrived before the cancel; otherwise fewer than two tests
    // might be running and the counts below would vary.
    ASSERT_TRUE(m_server.waitForRequests(2, std::chrono::seconds(20)));
    const auto cancelled = Clock::now();
    run.cancel();
    ASSERT_EQ(summary.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(1));
    // The thread has finished once get returns, so reported can be read from here on.
    const auto result = summary.get();
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.judged, 0u);
    // The counts add up to the five jobs: 0 judged, 2 interrupted while running and 3 never
    // started.
    EXPECT_EQ(result.interrupted, 2u);
    EXPECT_EQ(result.untested, 3u);
    // Interrupted tests are reported as cancelled, here ids 100 and 101. Jobs that never started
    // get no callback and show only in untested.
    const std::vector<std::pair<std::int64_t, LinkResult>> expected = {{100, LinkResult::Cancelled},
                                                                       {101, LinkResult::Cancelled}};
    EXPECT_EQ(reported, expected);
    // Nothing was asked after the cancel, not even a second try for the silent pages.
    EXPECT_EQ(m_server.requests().size(), 2u);
}

} // namespace
} // namespace qv::linkcheck
