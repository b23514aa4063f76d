#include "ImportFixture.h"
#include "import/FavoriteLocation.h"
#include "import/FavoritesImport.h"
#include "import/FavoritesSources.h"
#include "store/Session.h"
#include "store/Sqlite.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

extern char** environ;

namespace qv::import {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* FirefoxPath = "/usr/bin/firefox-esr";
constexpr auto StartLimit = std::chrono::seconds(90);
constexpr auto EndLimit = std::chrono::seconds(15);
constexpr auto ImportLimit = std::chrono::seconds(30);
constexpr auto PollInterval = std::chrono::milliseconds(200);

// A headless Firefox on a fresh profile, in a process group of its own so that it ends with every
// process it started.
class Firefox final {
public:
    Firefox(const fs::path& home, const fs::path& profile) {
        std::vector<std::string> environment = {"HOME=" + home.string(), "MOZ_CRASHREPORTER_DISABLE=1",
                                                "MOZ_HEADLESS=1", "PATH=/usr/bin:/bin"};
        std::vector<std::string> arguments = {"firefox-esr", "--headless",     "--no-remote",
                                              "--profile",   profile.string(), "about:blank"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const auto argv = pointers(arguments);
        const auto envp = pointers(environment);
        if (posix_spawn(&m_pid, FirefoxPath, &actions, &attributes, argv.data(), envp.data()) != 0) {
            m_pid = 0;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Firefox() { stop(); }
    Firefox(const Firefox&) = delete;
    Firefox& operator=(const Firefox&) = delete;

    bool started() const { return m_pid > 0; }
    bool running() {
        if (m_pid <= 0 || m_ended) {
            return false;
        }
        m_ended = waitpid(m_pid, &m_status, WNOHANG) == m_pid;
        return !m_ended;
    }
    int status() const { return m_status; }

    // Ends the process group it leads: politely first, then for good.
    void stop() {
        if (m_pid <= 0) {
            return;
        }
        for (const int signal : {SIGTERM, SIGKILL}) {
            ::kill(-m_pid, signal);
            for (const auto deadline = Clock::now() + EndLimit; running() && Clock::now() < deadline;) {
                std::this_thread::sleep_for(PollInterval);
            }
            if (!running()) {
                break;
            }
        }
        ::kill(-m_pid, SIGKILL); // what it started may outlive it
        m_pid = 0;
    }

private:
    static std::vector<char*> pointers(std::vector<std::string>& words) {
        std::vector<char*> result;
        for (auto& word : words) {
            result.push_back(word.data());
        }
        result.push_back(nullptr);
        return result;
    }

    pid_t m_pid = 0;
    int m_status = 0;
    bool m_ended = false;
};

// What a reader of the live file meets while Firefox holds it: read-only, so that nothing is created
// beside it.
int liveReadResult(const fs::path& places) {
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(places.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (result == SQLITE_OK) {
        result = store::execute(db, "SELECT count(*) FROM moz_bookmarks");
    }
    sqlite3_close(db);
    return result;
}

// A real Firefox writes its default bookmarks into a fresh profile; while it still runs and holds
// the file, the import reads them from a copy and files them under their folders.
TEST(RealFirefox, BookmarksOfARunningFirefoxAreImportedUnderTheirFolders) {
    if (!fs::exists(FirefoxPath)) {
        GTEST_SKIP() << "no " << FirefoxPath;
    }
    test::TestDirectory directory;
    const auto home = directory.path() / "home";
    const auto root = home / ".mozilla" / "firefox";
    const auto profile = root / "t3st.default-esr";
    fs::create_directories(profile);
    std::ofstream(root / "profiles.ini")
        << "[Profile0]\nName=default-esr\nIsRelative=1\nPath=t3st.default-esr\n";
    // Nothing of the first start needs the network.
    std::ofstream(profile / "user.js")
        << "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
           "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
           "user_pref(\"app.update.auto\", false);\n";

    Firefox firefox(home, profile);
    if (!firefox.started()) {
        GTEST_SKIP() << FirefoxPath << " cannot be started";
    }
    const FavoritesSource source{FavoritesSourceKind::Firefox, "Firefox: default-esr", profile};
    FavoritesList bookmarks;
    for (const auto deadline = Clock::now() + StartLimit; Clock::now() < deadline;) {
        if (!firefox.running()) {
            if (!fs::exists(profile / "places.sqlite")) {
                GTEST_SKIP() << "Firefox ended at once (wait status " << firefox.status() << ")";
            }
            break;
        }
        if (fs::exists(profile / "places.sqlite")) {
            bookmarks = readFavorites(source);
            if (!bookmarks.entries.empty()) {
                break;
            }
        }
        std::this_thread::sleep_for(PollInterval);
    }
    ASSERT_TRUE(firefox.running()) << "Firefox ended before its bookmarks could be read";
    ASSERT_FALSE(bookmarks.entries.empty()) << "no bookmarks within " << StartLimit.count() << " s";
    EXPECT_TRUE(bookmarks.problems.empty()) << describe(bookmarks.problems.front());
    const auto sources = findFavoritesSources(home / "Favorites", {home, directory.path() / "config"});
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].name, "Firefox: default-esr");

    EXPECT_EQ(liveReadResult(profile / "places.sqlite"), SQLITE_BUSY) << "Firefox holds its file locked";

    test::RecordingErrors recording;
    store::Store store(recording.errors);
    store::Session session(store);
    FavoritesImport run(session, bookmarks.entries);
    while (!run.finished()) {
        ASSERT_TRUE(run.addNext(20));
    }
    EXPECT_TRUE(firefox.running()) << "the import was to run beside a running Firefox";
    firefox.stop();

    std::set<std::string> categories;
    {
        auto& locations = session.locations();
        store::TableUse use(locations);
        auto cursor = locations.read({.key = store::LocationsKeys::K_Category});
        store::LocationsRecord record;
        while (cursor.next(record)) {
            categories.insert(record.Category.str());
            const auto& path = record.SiteInfo.str();
            EXPECT_TRUE(path.starts_with("Bookmarks Menu/") || path.starts_with("Bookmarks Toolbar/") ||
                        path.starts_with("Other Bookmarks/") || path.starts_with("Mobile Bookmarks/"))
                << path;
        }
    }
    EXPECT_EQ(run.added(), static_cast<long>(bookmarks.entries.size()));
    EXPECT_EQ(categories.count("Mozilla Firefox"), 1u);
    std::cout << "Firefox's " << run.added() << " bookmark(s) went to the categories:";
    for (const auto& category : categories) {
        std::cout << " \"" << category << "\"";
    }
    std::cout << '\n';
}

// location|description|category of every stored location, sorted.
std::vector<std::string> storedLocations(store::Session& session) {
    std::vector<std::string> rows;
    for (const auto& record : storedInOrderAdded(session)) {
        rows.push_back(record.Location.str() + "|" + record.Description.str() + "|" + record.Category.str());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What the bookmark file gives when it is imported itself, in "Make Best Guess" mode.
std::vector<std::string> importedFromFile(const fs::path& file) {
    const test::TestDirectory data;
    test::RecordingErrors recording;
    store::Store store(recording.errors);
    store::Session session(store);
    ImportHooks hooks;
    hooks.showCompletion = false;
    EXPECT_EQ(ImportFile(session, {file.string(), HtmlDocument, MakeBestGuess, {}}, hooks).run().status,
              ImportOutcome::Status::Finished);
    return storedLocations(session);
}

std::vector<std::string> importedFromProfile(const std::vector<FavoriteEntry>& entries) {
    const test::TestDirectory data;
    test::RecordingErrors recording;
    store::Store store(recording.errors);
    store::Session session(store);
    FavoritesImport run(session, entries);
    while (!run.finished()) {
        EXPECT_TRUE(run.addNext(run.total()));
    }
    return storedLocations(session);
}

// Firefox builds a fresh profile's bookmarks from a bookmark file; importing its places file gives
// the same locations, with the same categories, as importing that file.
TEST(RealFirefox, AProfileGivesTheCategoriesOfTheBookmarkFileItWasMadeFrom) {
    if (!fs::exists(FirefoxPath)) {
        GTEST_SKIP() << "no " << FirefoxPath;
    }
    test::TestDirectory directory;
    const auto fixture = directory.copyFixture("import/firefox-import.html");
    const auto expected = importedFromFile(fixture);
    ASSERT_EQ(expected.size(), 8u);
    const auto home = directory.path() / "home";
    const auto profile = directory.path() / "profile";
    fs::create_directories(home);
    fs::create_directories(profile);
    std::ofstream(profile / "user.js")
        << "user_pref(\"browser.places.importBookmarksHTML\", true);\n"
           "user_pref(\"browser.bookmarks.file\", \""
        << fixture.string()
        << "\");\n"
           "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
           "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
           "user_pref(\"app.update.auto\", false);\n";

    Firefox firefox(home, profile);
    if (!firefox.started()) {
        GTEST_SKIP() << FirefoxPath << " cannot be started";
    }
    const FavoritesSource source{FavoritesSourceKind::Firefox, "Firefox: fresh", profile};
    FavoritesList bookmarks;
    std::vector<std::string> imported;
    // Firefox writes the file's bookmarks a few seconds after it starts; wait until all are there.
    for (const auto deadline = Clock::now() + ImportLimit; Clock::now() < deadline;) {
        if (!firefox.running() && !fs::exists(profile / "places.sqlite")) {
            GTEST_SKIP() << "Firefox ended at once (wait status " << firefox.status() << ")";
        }
        if (fs::exists(profile / "places.sqlite")) {
            bookmarks = readFavorites(source);
            if (bookmarks.entries.size() >= expected.size()) {
                break;
            }
        }
        std::this_thread::sleep_for(PollInterval);
    }
    firefox.stop();
    EXPECT_TRUE(bookmarks.problems.empty()) << describe(bookmarks.problems.front());
    ASSERT_EQ(bookmarks.entries.size(), expected.size())
        << "not all bookmarks within " << ImportLimit.count() << " s";
    EXPECT_EQ(importedFromProfile(bookmarks.entries), expected);
}

} // namespace
} // namespace qv::import
