/*
 * Runs the favorites import against the bookmark database of a real headless Firefox. One test
 * reads it while the browser still holds the file, imports the entries in small steps and checks
 * the categories and folder paths stored. The other has Firefox build its database from a bookmark
 * file and expects the same stored rows whether that file or the resulting profile is imported.
 * Both poll with `readFavorites` until enough entries appear, because Firefox fills the database
 * some time after it starts, and both are skipped where Firefox cannot be run.
 */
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

#include "HeadlessFirefox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

namespace qv::import {
namespace {

namespace fs = std::filesystem;

using test::FirefoxPath;
using Clock = std::chrono::steady_clock;

constexpr auto StartLimit = std::chrono::seconds(90);
constexpr auto ImportLimit = std::chrono::seconds(30);
constexpr auto PollInterval = std::chrono::milliseconds(200);

// What a reader of the live file meets while Firefox holds it: read-only, so that nothing is created
// beside it.
int liveReadResult(const fs::path& places) {
    sqlite3* db = nullptr;
    // Opening alone does not touch the lock, as SQLite reads the file only when a statement needs
    // it; the query is what meets SQLITE_BUSY. No busy timeout is set, so the answer comes at
    // once.
    int result = sqlite3_open_v2(places.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (result == SQLITE_OK) {
        result = store::execute(db, "SELECT count(*) FROM moz_bookmarks");
    }
    // Closed after a failed open too, since SQLite usually hands out a handle even then; closing a
    // null one does nothing.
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
    const auto profile = test::makeFirefoxProfile(home);

    test::HeadlessFirefox firefox(home, profile);
    if (!firefox.started()) {
        GTEST_SKIP() << FirefoxPath << " cannot be started";
    }
    const FavoritesSource source{FavoritesSourceKind::Firefox, "Firefox: default-esr", profile};
    FavoritesList bookmarks;
    // Leaves early with entries in hand or when Firefox has ended. An end without a database means
    // the browser cannot run here and skips the test; an end after creating one leaves the loop
    // and fails the assertion below. A database that gives no entries yet is simply read again.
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
    // The message is evaluated only when the check fails, so `front` is called only on a list that
    // has a problem in it.
    EXPECT_TRUE(bookmarks.problems.empty()) << describe(bookmarks.problems.front());
    const auto sources = findFavoritesSources(home / "Favorites", {home, directory.path() / "config"});
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].name, "Firefox: default-esr");

    // Shows that the entries above were obtained while a direct read of the same file is refused.
    EXPECT_EQ(liveReadResult(profile / "places.sqlite"), SQLITE_BUSY) << "Firefox holds its file locked";

    test::RecordingErrors recording;
    store::Store store(recording.errors);
    store::Session session(store);
    FavoritesImport run(session, bookmarks.entries);
    // Steps of 20 go through the import's resumable path. The assertion also ends the loop should
    // a step fail, where `finished` might never become true.
    while (!run.finished()) {
        ASSERT_TRUE(run.addNext(20));
    }
    EXPECT_TRUE(firefox.running()) << "the import was to run beside a running Firefox";
    firefox.stop();

    std::set<std::string> categories;
    {
        auto& locations = session.locations();
        // The block ends the use of the table and its cursor before the remaining checks.
        store::TableUse use(locations);
        auto cursor = locations.read({.key = store::LocationsKeys::K_Category});
        store::LocationsRecord record;
        while (cursor.next(record)) {
            categories.insert(record.Category.str());
            const auto& path = record.SiteInfo.str();
            // Each stored path must start with one of Firefox's top folders, so a bookmark that
            // lost its folder is noticed.
            EXPECT_TRUE(path.starts_with("Bookmarks Menu/") || path.starts_with("Bookmarks Toolbar/") ||
                        path.starts_with("Other Bookmarks/") || path.starts_with("Mobile Bookmarks/"))
                << path;
        }
    }
    // Equal numbers mean that no entry was left out on the way into the store.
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
    // Sorted so that two imports compare equal whatever order they added their rows in; duplicates
    // stay and still count.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What the bookmark file gives when it is imported itself, in "Make Best Guess" mode.
std::vector<std::string> importedFromFile(const fs::path& file) {
    // Locals are destroyed in reverse order: the session before the store it uses, and this
    // directory last.
    const test::TestDirectory data;
    test::RecordingErrors recording;
    store::Store store(recording.errors);
    store::Session session(store);
    ImportHooks hooks;
    hooks.showCompletion = false;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns one.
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
    // Asks for all entries in one step, unlike the test above, but still loops until the import
    // says it has finished.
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
    // The exact number also protects the wait below: with no expected rows its size test would
    // pass on the first reading, before Firefox had imported anything.
    ASSERT_EQ(expected.size(), 8u);
    const auto home = directory.path() / "home";
    const auto profile = directory.path() / "profile";
    fs::create_directories(home);
    fs::create_directories(profile);
    // Firefox reads this file when it starts, so it must be complete by then; the temporary stream
    // closes it at the end of the statement. The first two preferences name the bookmark file to
    // import, the others keep the default-browser check, data submission and updates out of the
    // run.
    std::ofstream(profile / "user.js")
        << "user_pref(\"browser.places.importBookmarksHTML\", true);\n"
           "user_pref(\"browser.bookmarks.file\", \""
        << fixture.string()
        << "\");\n"
           "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
           "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
           "user_pref(\"app.update.auto\", false);\n";

    test::HeadlessFirefox firefox(home, profile);
    if (!firefox.started()) {
        GTEST_SKIP() << FirefoxPath << " cannot be started";
    }
    const FavoritesSource source{FavoritesSourceKind::Firefox, "Firefox: fresh", profile};
    FavoritesList bookmarks;
    std::vector<std::string> imported;
    // Firefox writes the file's bookmarks a few seconds after it starts; wait until all are there.
    for (const auto deadline = Clock::now() + ImportLimit; Clock::now() < deadline;) {
        // Here an ended Firefox is skipped only if it left no database; with one present, reading
        // goes on until the limit.
        if (!firefox.running() && !fs::exists(profile / "places.sqlite")) {
            GTEST_SKIP() << "Firefox ended at once (wait status " << firefox.status() << ")";
        }
        if (fs::exists(profile / "places.sqlite")) {
            bookmarks = readFavorites(source);
            // Reaching the number is enough to stop waiting, but the assertion after the loop
            // wants it exact, so surplus bookmarks fail the test.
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
    // Goes through a second, separate store, so the rows compared come from the profile's entries
    // alone.
    EXPECT_EQ(importedFromProfile(bookmarks.entries), expected);
}

} // namespace
} // namespace qv::import
