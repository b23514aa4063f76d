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

#include <chrono>
#include <iostream>
#include <set>
#include <thread>

namespace qv::import {
namespace {

namespace fs = std::filesystem;

using test::FirefoxPath;
using Clock = std::chrono::steady_clock;

constexpr auto StartLimit = std::chrono::seconds(90);
constexpr auto PollInterval = std::chrono::milliseconds(200);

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
    const auto profile = test::makeFirefoxProfile(home);

    test::HeadlessFirefox firefox(home, profile);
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
    EXPECT_EQ(categories.count("Bookmarks Menu: Mozilla Firefox"), 1u);
    std::cout << "Firefox's " << run.added() << " bookmark(s) went to the categories:";
    for (const auto& category : categories) {
        std::cout << " \"" << category << "\"";
    }
    std::cout << '\n';
}

} // namespace
} // namespace qv::import
