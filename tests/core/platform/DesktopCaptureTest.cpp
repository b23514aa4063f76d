#include "DesktopSession.h"
#include "locations/WindowCapture.h"
#include "platform/DesktopWindowSource.h"
#include "platform/X11ClientList.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using locations::CaptureCandidate;

constexpr const char* ChromiumPath = "/usr/bin/chromium";
constexpr const char* FirefoxPath = "/usr/bin/firefox-esr";

// Points at the session on main's stack, set before the tests run; the session outlives them all.
test::DesktopSession* desktop = nullptr;

// Builds a new source on every call, so a polling loop reads the desktop afresh each time.
std::vector<CaptureCandidate> capture(AccessibilityLimits limits = {}) {
    DesktopWindowSource source(limits);
    return locations::captureCandidates(source);
}

std::vector<std::string> locationsOf(const std::vector<CaptureCandidate>& candidates) {
    std::vector<std::string> result;
    for (const auto& candidate : candidates) {
        result.push_back(candidate.location);
    }
    return result;
}

// Compares whole locations; an address that merely begins with the wanted one does not count.
bool offers(const std::vector<CaptureCandidate>& candidates, const std::string& location) {
    const auto all = locationsOf(candidates);
    return std::find(all.begin(), all.end(), location) != all.end();
}

// Matches only the start of the title, because browsers add their own name: "First Page" finds
// "First Page - Chromium". A client list that could not be read counts as not shown, so the caller
// goes on polling.
bool windowShown(const std::string& titleStart) {
    const auto clients = readClientList();
    return clients && std::any_of(clients->begin(), clients->end(), [&](const ClientWindow& window) {
               return window.title.rfind(titleStart, 0) == 0;
           });
}

// The input holds text that would pass as an address. The tests expect the page's own address and
// nothing else, so they fail if the content of a page is offered too.
std::string page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body><p>" + title +
           "</p><input value=\"www.inside.example\"></body></html>";
}

class DesktopCapture : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!desktop->problem().empty()) {
            GTEST_SKIP() << "no desktop to read: " << desktop->problem();
        }
    }

    // The profile lies in the test's own directory, apart from any the user has. Both calls in one
    // test share it, which is what lets the second start find the running browser. Without forced
    // renderer accessibility the page's document might not appear in the tree that is read.
    std::unique_ptr<test::ChildProcess> startChromium(const std::string& url) {
        std::vector<std::string> arguments = {ChromiumPath,
                                              "--no-first-run",
                                              "--disable-background-networking",
                                              "--disable-component-update",
                                              "--disable-sync",
                                              "--disable-gpu",
                                              "--disable-quic",
                                              "--no-default-browser-check",
                                              "--password-store=basic",
                                              "--force-renderer-accessibility",
                                              "--user-data-dir=" + (m_directory.path() / "chromium").string(),
                                              "--new-window",
                                              url};
        // Chromium refuses to run as root with its sandbox on. Inserting at position 1 keeps the
        // program path first, where the spawn expects it.
        if (geteuid() == 0) {
            arguments.insert(arguments.begin() + 1, "--no-sandbox");
        }
        return test::ChildProcess::start(arguments, {.environment = {"ACCESSIBILITY_ENABLED=1"}});
    }

    // One window with a tab for each address, the first one shown.
    std::unique_ptr<test::ChildProcess> startFirefox(const std::vector<std::string>& urls) {
        // The directory is made beforehand because Firefox is pointed at it as an existing
        // profile; --no-remote keeps the start from being handed to another running Firefox.
        const auto profile = m_directory.path() / "firefox";
        std::filesystem::create_directories(profile);
        std::vector<std::string> arguments = {FirefoxPath, "--no-remote", "--profile", profile.string()};
        arguments.insert(arguments.end(), urls.begin(), urls.end());
        return test::ChildProcess::start(arguments, {.environment = {"GNOME_ACCESSIBILITY=1"}});
    }

    std::unique_ptr<test::ChildProcess> startWindow(const std::string& title, const std::string& address,
                                                    int rows = 0, std::vector<std::string> texts = {}) {
        std::vector<std::string> arguments = {QV_ACCESSIBLE_WINDOW, title, address, std::to_string(rows)};
        arguments.insert(arguments.end(), texts.begin(), texts.end());
        return test::ChildProcess::start(
            arguments, {.environment = {"QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"},
                        .pipeStdin = true,
                        .pipeStdout = true});
    }

    // As a fixture member it is destroyed after the test body's locals, so browsers have been
    // stopped before their profiles go.
    test::TestDirectory m_directory;
};

// Chromium shows the page's address in its document, not in the address bar (which hides the
// scheme); each window offers the address of the page it shows, with the window's title.
TEST_F(DesktopCapture, ChromiumWindowsOfferTheAddressesOfTheirPages) {
    if (!std::filesystem::exists(ChromiumPath)) {
        GTEST_SKIP() << "no browser: " << ChromiumPath << " is not installed";
    }
    test::LoopbackHttpServer server;
    server.route("/second", {.body = page("Second Page")});
    server.route("/first", {.body = page("First Page")});
    auto first = startChromium(server.url("/first"));
    if (!first || !test::waitUntil([] { return windowShown("First Page"); }, 30s)) {
        GTEST_SKIP() << "no browser: Chromium showed no window within 30 s";
    }
    std::vector<CaptureCandidate> found;
    EXPECT_TRUE(test::waitUntil([&] { return offers(found = capture(), server.url("/first")); }, 20s))
        << "offered: " << testing::PrintToString(locationsOf(found));
    ASSERT_EQ(found.size(), 1u) << testing::PrintToString(locationsOf(found));
    EXPECT_EQ(found[0].title, "First Page - Chromium");

    // A second start hands the address to the running browser, which opens a second window.
    auto second = startChromium(server.url("/second"));
    // The new window takes its page's title a moment after it opens ("Untitled" before).
    EXPECT_TRUE(test::waitUntil(
        [&] {
            found = capture();
            return found.size() == 2 && found[1].title.rfind("Second Page", 0) == 0;
        },
        20s))
        << "offered: " << testing::PrintToString(locationsOf(found));
    EXPECT_EQ(locationsOf(found), (std::vector<std::string>{server.url("/first"), server.url("/second")}));
    if (found.size() == 2) {
        EXPECT_EQ(found[1].title, "Second Page - Chromium");
    }
}

// Firefox names the address of every tab's document; only the tab it shows counts.
TEST_F(DesktopCapture, FirefoxOffersTheTabItShows) {
    if (!std::filesystem::exists(FirefoxPath)) {
        GTEST_SKIP() << "no browser: " << FirefoxPath << " is not installed";
    }
    test::LoopbackHttpServer server;
    server.route("/fox", {.body = page("Fox Page")});
    server.route("/behind", {.body = page("Tab Behind")});
    auto firefox = startFirefox({server.url("/fox"), server.url("/behind")});
    if (!firefox || !test::waitUntil([] { return windowShown("Fox Page"); }, 40s)) {
        GTEST_SKIP() << "no browser: Firefox showed no window within 40 s";
    }
    // Expects both pages to be fetched first; otherwise the tab behind might be absent only
    // because it had not loaded.
    EXPECT_TRUE(server.waitForRequests(2, 20s));
    std::vector<CaptureCandidate> found;
    EXPECT_TRUE(test::waitUntil([&] { return offers(found = capture(), server.url("/fox")); }, 20s))
        << "offered: " << testing::PrintToString(locationsOf(found));
    // The tab behind comes into the tree a moment later; it is never offered.
    EXPECT_FALSE(test::waitUntil([&] { return offers(found = capture(), server.url("/behind")); }, 3s))
        << "offered: " << testing::PrintToString(locationsOf(found));
    EXPECT_EQ(locationsOf(found), (std::vector<std::string>{server.url("/fox")}));
    if (!found.empty()) {
        EXPECT_EQ(found[0].title, "Fox Page \u2014 Mozilla Firefox");
    }
}

// Besides its entries, a program's labels and status line are read: an address in them is offered.
TEST_F(DesktopCapture, LabelsAndStatusLinesOfOtherProgramsAreRead) {
    if (std::string_view(QV_ACCESSIBLE_WINDOW).empty()) {
        GTEST_SKIP() << "the accessible test window is built with the desktop program only";
    }
    auto window = startWindow("Mirror List", "no address here", 0,
                              {"Mirror: https://label.example/files", "Loading www.status.example/page ..."});
    ASSERT_TRUE(window);
    std::vector<CaptureCandidate> found;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            found = capture();
            return offers(found, "https://label.example/files") && offers(found, "www.status.example/page");
        },
        30s))
        << "offered: " << testing::PrintToString(locationsOf(found));
}

// A window of 100 000 rows is read until its share of time is spent; a program that stops answering
// costs one call's time. What was found is kept.
TEST_F(DesktopCapture, AHugeTreeAndASilentProgramEndWithinTheLimits) {
    if (std::string_view(QV_ACCESSIBLE_WINDOW).empty()) {
        GTEST_SKIP() << "the accessible test window is built with the desktop program only";
    }
    auto big = startWindow("Big Window", "https://big.example/", 100000);
    auto quiet = startWindow("Quiet Window", "https://quiet.example/");
    ASSERT_TRUE(big && quiet);
    std::vector<CaptureCandidate> found;
    // Both windows must be offered while both programs answer. Only then does the later absence of
    // the quiet one show the effect of its silence.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            found = capture();
            return offers(found, "https://big.example/") && offers(found, "https://quiet.example/");
        },
        30s))
        << "offered: " << testing::PrintToString(locationsOf(found));

    quiet->write("hang\n");
    // Waits for the program's reply, so the timed capture does not begin before it has taken the
    // command.
    ASSERT_EQ(quiet->readLine(10s), "hanging");
    const AccessibilityLimits limits{.perApplication = 1s, .perCall = 500ms, .whole = 4s};
    const auto started = std::chrono::steady_clock::now();
    found = capture(limits);
    const auto took = std::chrono::steady_clock::now() - started;
    // The whole may take 4 s; the 2 s on top leave room for a slow machine, so the capture must
    // end in under 6 s.
    EXPECT_LT(took, limits.whole + 2s);
    // The big window's address is kept although its tree has 100 000 rows and only one second is
    // granted per application.
    EXPECT_EQ(locationsOf(found), (std::vector<std::string>{"https://big.example/"}));
    EXPECT_EQ(found.at(0).title, "Big Window");
}

} // namespace
} // namespace qv::platform

// A call to a program that stopped answering is given up at its limit while the bus library still
// waits for the answer, until its own timer for the call runs out. A test that ends first leaves what
// the library keeps for that call unreachable, and the leak check would count it: so much is let
// pass, found by the library function the call was made through, which only whole stacks show.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:dbind_send_and_allow_reentry\n";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Built before the tests run because it sets DISPLAY for this process and for the programs
    // they start. RUN_ALL_TESTS has finished by the time it is destroyed.
    qv::test::DesktopSession session;
    qv::platform::desktop = &session;
    return RUN_ALL_TESTS();
}
