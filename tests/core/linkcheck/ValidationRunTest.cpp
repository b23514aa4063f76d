#include "linkcheck/ValidationRun.h"
#include "linkcheck/LinkSelection.h"
#include "linkcheck/LinkTestSettings.h"
#include "linkcheck/LinkTester.h"

#include "LinkFixture.h"
#include "support/TestDirectory.h"

#include <future>
#include <map>
#include <thread>

namespace qv::linkcheck {
namespace {

using Clock = std::chrono::steady_clock;

// A value that is not a whole number keeps the default and is named once; numbers out of range are
// brought into it, a blank value is the default without a word.
TEST(LinkTestSettings, ValuesThatAreNotNumbersKeepTheirDefaults) {
    const test::TestDirectory directory;
    const shell::IniFile ini(directory.path() / "QUORVA.INI");
    const std::vector<std::tuple<std::string, long, bool>> cases = {
        {"45", 45, false},      {" 7 ", 7, false}, {"+12", 12, false}, {"0", 1, false},   {"-5", 1, false},
        {"99999", 3600, false}, {"", 30, false},   {"abc", 30, true},  {"30s", 30, true}, {"1.5", 30, true},
    };
    for (const auto& [value, seconds, named] : cases) {
        ASSERT_FALSE(ini.write("LinkTest", "TotalTimeout", value));
        std::vector<std::string> unreadable;
        const auto options = linkTestSettings(ini, &unreadable);
        EXPECT_EQ(options.test.totalTimeout, std::chrono::seconds(seconds)) << value;
        EXPECT_EQ(unreadable.empty(), !named) << value;
        EXPECT_EQ(options.test.connectTimeout, std::chrono::seconds(10));
    }
    ASSERT_FALSE(ini.write("LinkTest", {{"TotalTimeout", "abc"}, {"Jobs", "many"}}));
    std::vector<std::string> unreadable;
    (void)linkTestSettings(ini, &unreadable);
    const auto message = unreadableSettingsMessage(unreadable);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->caption, "Link Test Settings");
    EXPECT_EQ(message->text,
              "These link test settings in section [LinkTest] of QUORVA.INI are not whole numbers:\n"
              "TotalTimeout=abc (the default 30 is used)\nJobs=many (the default 16 is used)");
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
    ValidationRun run({.test = m_options});
    const auto summary = run.run(
        jobsFor(locations),
        [&](const LinkJob& job, const LinkVerdict& verdict) {
            EXPECT_EQ(std::this_thread::get_id(), callerThread);
            EXPECT_TRUE(verdicts.emplace(job.id, verdict).second) << job.location;
        },
        [&](std::size_t done, std::size_t total) {
            EXPECT_EQ(total, testCases.size());
            progress.push_back(done);
        });

    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(summary.judged, testCases.size());
    EXPECT_EQ(summary.untested, 0u);
    ASSERT_EQ(progress.size(), testCases.size());
    EXPECT_EQ(progress.back(), testCases.size());
    for (std::size_t i = 0; i < testCases.size(); ++i) {
        const auto& alone = LinkTester(m_options).test(testCases[i].location);
        const auto& together = verdicts.at(static_cast<std::int64_t>(100 + i));
        EXPECT_EQ(together.result, testCases[i].result) << testCases[i].name;
        EXPECT_EQ(together.result, alone.result) << testCases[i].name;
        EXPECT_EQ(together.movedTo, alone.movedTo) << testCases[i].name;
        EXPECT_EQ(together.endStep, alone.endStep) << testCases[i].name;
    }
}

TEST_F(ValidationRunTest, KeepsToTheLimitPerHost) {
    test::LoopbackHttpServer other("127.0.0.2");
    ASSERT_TRUE(other.listening());
    const test::HttpRoute slow{.body = "slow page", .delay = std::chrono::milliseconds(150)};
    std::vector<std::string> locations;
    for (int i = 0; i < 12; ++i) {
        const auto path = "/slow" + std::to_string(i);
        m_server.route(path, slow);
        other.route(path, slow);
        locations.push_back(m_server.url(path));
        locations.push_back(other.url(path));
    }
    std::size_t passed = 0;
    const auto summary = ValidationRun({.maxParallel = 16, .maxPerHost = 4, .test = m_options})
                             .run(jobsFor(locations), [&](const LinkJob&, const LinkVerdict& verdict) {
                                 passed += verdict.result == LinkResult::Passed ? 1 : 0;
                             });
    EXPECT_EQ(summary.judged, locations.size());
    EXPECT_EQ(passed, locations.size());
    for (const auto* server : {&m_server, &other}) {
        EXPECT_LE(server->peakInFlight(server->address()), 4u);
        EXPECT_GE(server->peakInFlight(server->address()), 2u) << "tests on one host should overlap";
    }
}

TEST_F(ValidationRunTest, CancelEndsRunningTestsAndStartsNoMore) {
    m_options.totalTimeout = std::chrono::seconds(60);
    const auto jobs = jobsFor({m_server.url("/silent"), m_server.url("/silent"), m_server.url("/page"),
                               m_server.url("/page"), m_server.url("/page")});
    ValidationRun run({.maxParallel = 2, .test = m_options});
    std::vector<std::pair<std::int64_t, LinkResult>> reported;
    auto summary = std::async(std::launch::async, [&] {
        return run.run(jobs, [&](const LinkJob& job, const LinkVerdict& verdict) {
            reported.emplace_back(job.id, verdict.result);
        });
    });
    ASSERT_TRUE(m_server.waitForRequests(2, std::chrono::seconds(20)));
    const auto cancelled = Clock::now();
    run.cancel();
    ASSERT_EQ(summary.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(1));
    const auto result = summary.get();
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.judged, 0u);
    EXPECT_EQ(result.interrupted, 2u);
    EXPECT_EQ(result.untested, 3u);
    const std::vector<std::pair<std::int64_t, LinkResult>> expected = {{100, LinkResult::Cancelled},
                                                                       {101, LinkResult::Cancelled}};
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(m_server.requests().size(), 2u);
}

} // namespace
} // namespace qv::linkcheck
