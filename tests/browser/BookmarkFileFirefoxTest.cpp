/*
 * Checks an exported bookmark file by letting a real headless Firefox import it and comparing what
 * arrives. The test fills categories and locations through the fixture while building the list of
 * folders and titles it expects, exports them, and starts Firefox on a profile whose preferences
 * name the file. It then polls copies of the browser's bookmark database until the expected number
 * is there, stops Firefox and compares one last reading. Without a Firefox that can be started the
 * test is skipped.
 */
#include "ExportFixture.h"

#include "HeadlessFirefox.h"
#include "shell/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace qv::exporting {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto ImportLimit = std::chrono::seconds(30);

struct Bookmark {
    std::string url;
    std::string title;
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};
struct Folder {
    std::string title;
    std::vector<Bookmark> bookmarks;
    friend bool operator==(const Folder&, const Folder&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print folders when a
// comparison fails.
void PrintTo(const Folder& folder, std::ostream* out) {
    *out << "\n  \"" << folder.title << "\":";
    for (const auto& [url, title] : folder.bookmarks) {
        *out << "\n    " << url << " \"" << title << "\"";
    }
}

std::string column(sqlite3_stmt* statement, int index) {
    // SQL NULL comes back as a null pointer, which a string must not be built from.
    const auto* text = sqlite3_column_text(statement, index);
    return text == nullptr ? std::string() : reinterpret_cast<const char*>(text);
}

// What a copy of the places file holds in the bookmarks menu: its folders in their order, each with
// its bookmarks in theirs, and the count of every bookmark in the file. Firefox keeps the file locked
// while it runs, so a copy of it and its log is read.
struct Places {
    std::vector<Folder> menu;
    // Stays -1 when the file could not be copied or queried, which matches no real count, so
    // polling goes on.
    int bookmarks = -1;
};

Places readPlaces(const fs::path& profile, const fs::path& copyFolder) {
    Places places;
    std::error_code error;
    // The old copy has to go first: `copy_file` without options fails when its target exists, and
    // a leftover log must not be paired with a newer database.
    fs::remove_all(copyFolder, error);
    fs::create_directories(copyFolder);
    const auto copy = copyFolder / "places.sqlite";
    if (!fs::copy_file(profile / "places.sqlite", copy, error)) {
        return places;
    }
    // The log may be absent, so a failure here is ignored. When present it can hold changes that
    // have not reached the main file yet.
    fs::copy_file(profile / "places.sqlite-wal", copyFolder / "places.sqlite-wal", error);
    sqlite3* db = nullptr;
    // Opened for writing because SQLite may have to create its shared-memory file and recover the
    // log beside the copy.
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // One row per child of each folder directly under the menu. The left joins keep an empty
        // folder as one row whose child columns are NULL; its type then reads as 0 and adds no
        // bookmark. The ordering keeps a folder's rows together, which the change of id in the
        // loop below depends on.
        const char* sql = "SELECT f.id, f.title, b.type, b.title, p.url FROM moz_bookmarks f"
                          " LEFT JOIN moz_bookmarks b ON b.parent = f.id"
                          " LEFT JOIN moz_places p ON p.id = b.fk"
                          " WHERE f.parent = (SELECT id FROM moz_bookmarks WHERE guid = 'menu________')"
                          " AND f.type = 2 ORDER BY f.position, b.position";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_int64 folder = -1;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                if (sqlite3_column_int64(statement, 0) != folder) {
                    folder = sqlite3_column_int64(statement, 0);
                    places.menu.push_back({column(statement, 1), {}});
                }
                if (sqlite3_column_int(statement, 2) == 1) {
                    places.menu.back().bookmarks.push_back({column(statement, 4), column(statement, 3)});
                }
            }
        }
        // Finalizing a null statement does nothing, so this also holds when the preparation
        // failed. Both statements must be finalized before the database is closed.
        sqlite3_finalize(statement);
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM moz_bookmarks WHERE type = 1", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            places.bookmarks = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return places;
}

class BookmarkFileFirefoxTest : public ExportFixture {
protected:
    // Adds a location and what Firefox should call it.
    void add(const std::string& category, const std::string& location, const std::string& description,
             const std::string& shownTitle) {
        // The notes carry markup characters of their own, so text that spilled out of them into a
        // title would show in the comparison.
        addLocation(category, location, description, 0, "Notes & <more> of " + location);
        // The category must have been added with `folder` before, otherwise the bookmark is not
        // expected anywhere.
        for (auto& folder : m_expected) {
            if (folder.title == category) {
                folder.bookmarks.push_back({location, shownTitle});
            }
        }
    }
    void folder(const std::string& name) {
        addCategory(name);
        m_expected.push_back({name, {}});
    }

    std::vector<Folder> m_expected; // in category order
};

// A browser imports the bookmark file whole: every category a folder of the bookmarks menu, in
// category order, every location in it under its exact title.
TEST_F(BookmarkFileFirefoxTest, FirefoxImportsEveryFolderAndTitle) {
    if (!fs::exists(test::FirefoxPath)) {
        GTEST_SKIP() << "no " << test::FirefoxPath;
    }
    const std::string longest = "A category name of fifty characters, the longest!!";
    ASSERT_EQ(shell::characterCount(longest), 50u);
    for (const auto& name :
         {longest, std::string("Empty folder"), std::string("Fish & Chips"), std::string("Grüße aus 東京"),
          std::string("\"Quoted\" <Cat>"), std::string("A")}) {
        folder(name);
    }
    // Added without `folder`, so it is not among the expected folders, and the test fails if
    // Firefox shows one of that name.
    addCategory("_After All");
    std::string longTitle;
    // Each round adds 25 characters, so the loop ends after 11 rounds at 275, and the cut brings
    // the title to the 255 wanted.
    while (shell::characterCount(longTitle) < 255) {
        longTitle += "Ünïcödé & <long> \"title\" ";
    }
    longTitle = shell::cutToWidth(longTitle, 255);
    add("A", "http://a.example/search?q=1&lang=en&x=%22y%22", "Tom & Jerry", "Tom & Jerry");
    add("A", "http://a.example/title", "\"Quoted\" title 'too'", "\"Quoted\" title 'too'");
    add("Fish & Chips", "http://fish.example/compare", "a < b > c", "a < b > c");
    add("Fish & Chips", "http://fish.example/script", "<script>alert(1)</script>",
        "<script>alert(1)</script>");
    // The description already holds entities, and Firefox is expected to show the characters they
    // stand for.
    add("\"Quoted\" <Cat>", "http://quoted.example/kept", "x &lt;y&gt; as imported", "x <y> as imported");
    add("Grüße aus 東京", "http://unicode.example/", "Grüße 東京 ☃ — fine", "Grüße 東京 ☃ — fine");
    // An empty description is expected to give the location itself as the title.
    add(longest, "http://long.example/blank", "", "http://long.example/blank");
    add(longest, "http://long.example/long", longTitle, longTitle);
    ASSERT_EQ(run(settings(BookmarkFile, "bookmarks.html")).status, ExportOutcome::Status::Finished);

    const auto home = directory.path() / "home";
    const auto profile =
        test::makeFirefoxProfile(home, "user_pref(\"browser.places.importBookmarksHTML\", true);\n"
                                       "user_pref(\"browser.bookmarks.file\", \"" +
                                           (directory.path() / "bookmarks.html").string() + "\");\n");
    test::HeadlessFirefox firefox(home, profile);
    if (!firefox.started()) {
        GTEST_SKIP() << test::FirefoxPath << " cannot be started";
    }
    // The folders were added in mixed order, but the final comparison depends on order, so the
    // expected ones are sorted by their key text first.
    std::sort(m_expected.begin(), m_expected.end(), [](const Folder& a, const Folder& b) {
        return shell::keyText(a.title) < shell::keyText(b.title);
    });
    int expectedCount = 0;
    for (const auto& folder : m_expected) {
        expectedCount += static_cast<int>(folder.bookmarks.size());
    }
    // Ends when the count is right, when Firefox has ended or when the time is up. None of these
    // is judged here; the checks after the loop do that.
    for (const auto deadline = Clock::now() + ImportLimit;
         Clock::now() < deadline && firefox.running() &&
         readPlaces(profile, directory.path() / "copy").bookmarks != expectedCount;) {
        std::this_thread::sleep_for(test::HeadlessFirefox::PollInterval);
    }
    firefox.stop();
    // Read afresh after the stop. The count covers the whole database, so a bookmark that landed
    // outside the menu's folders shows up there, while the second check compares folders, order,
    // addresses and titles.
    const auto places = readPlaces(profile, directory.path() / "copy");
    EXPECT_EQ(places.bookmarks, expectedCount) << "in " << ImportLimit.count() << " s";
    EXPECT_EQ(places.menu, m_expected);
}

} // namespace
} // namespace qv::exporting
