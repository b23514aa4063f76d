/*
 * Builds throwaway Firefox profiles on disk and checks what readFirefoxBookmarks makes of them:
 * entries with their folder paths when the store can be read, or one problem that names the file
 * when it cannot. PlacesFile writes the database and keeps its connection open until it goes out
 * of scope, so its scope decides whether the reader meets a running browser or a closed file. The
 * first test reads while it is still open, the later ones after it has closed. Each test makes its
 * TestDirectory first, because the relative paths it writes and directory.path() must lead to the
 * same place.
 */
#include "import/FirefoxBookmarks.h"
#include "store/Sqlite.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <set>

namespace qv::import {
namespace {

namespace fs = std::filesystem;

// These are row ids, not values looked up: the constructor inserts the root first, which gets id
// 1, and then menu, toolbar, tags, unfiled and mobile, which get 2 to 6. Reordering those inserts
// without changing these constants would put bookmarks under the wrong top folder.
constexpr std::int64_t Menu = 2;
constexpr std::int64_t Toolbar = 3;
constexpr std::int64_t Tags = 4;
constexpr std::int64_t Unfiled = 5;
constexpr std::int64_t Mobile = 6;

// A places.sqlite as Firefox keeps it: the bookmark tree in moz_bookmarks over the addresses in
// moz_places, the root with its five top folders, in write-ahead-log mode with the lock held
// exclusively while the file is open, as Firefox holds it while it runs.
class PlacesFile final {
public:
    explicit PlacesFile(const fs::path& file, const char* key = nullptr) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        // The key has to be set before any other statement touches the file, since it decides how
        // the first page is read and written.
        if (key != nullptr) {
            run(std::string("PRAGMA key = '") + key + "'");
        } else {
            // The page size only takes effect while the database is still empty and not yet in
            // write-ahead-log mode, so it comes before the statements below. The damage test
            // relies on this size for its offsets.
            run("PRAGMA page_size = 32768"); // the encrypted pages keep the library's own size
        }
        // Exclusive locking is chosen before the log mode is entered, so SQLite keeps its log
        // index in memory and holds the file lock from the first access until close.
        run("PRAGMA locking_mode = EXCLUSIVE");
        run("PRAGMA journal_mode = WAL");
        run("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
            "rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, guid TEXT, url_hash INTEGER DEFAULT 0 NOT "
            "NULL)");
        run("CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, "
            "parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, "
            "dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, "
            "syncChangeCounter INTEGER NOT NULL DEFAULT 1)");
        run("CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type)");
        add(2, 0, "", "root________");
        add(2, 1, "menu", "menu________");
        add(2, 1, "toolbar", "toolbar_____");
        add(2, 1, "tags", "tags________");
        add(2, 1, "unfiled", "unfiled_____");
        add(2, 1, "mobile", "mobile______");
    }
    ~PlacesFile() { close(); }

    std::int64_t folder(std::int64_t parent, const std::string& title) { return add(2, parent, title); }
    // The address goes in first, because its new row id becomes the fk of the bookmark row. An
    // address used twice gets two moz_places rows, as with the tagged copy of the menu link in the
    // first test.
    void bookmark(std::int64_t parent, const std::optional<std::string>& title, const std::string& url) {
        store::Statement place(m_db, "INSERT INTO moz_places (url) VALUES (?)");
        place.bind(1, url);
        EXPECT_EQ(place.step(), SQLITE_DONE);
        add(1, parent, title, {}, sqlite3_last_insert_rowid(m_db));
    }
    void separator(std::int64_t parent) { add(3, parent, std::nullopt); }

    // Clearing the pointer makes a second call harmless, since sqlite3_close does nothing for a
    // null handle; the destructor may therefore follow an explicit close.
    void close() {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    void run(const std::string& sql) { EXPECT_EQ(store::execute(m_db, sql), SQLITE_OK) << sql; }

private:
    // Inserts one row of the tree and returns its id, which callers use as the parent of further
    // rows. The types used are 1 for a bookmark, 2 for a folder and 3 for a separator. A place of
    // 0 is stored as NULL by NULLIF, and a missing title stays NULL because parameter 4 is left
    // unbound. Position is 0 in each row, so it gives siblings no order.
    std::int64_t add(int type, std::int64_t parent, const std::optional<std::string>& title,
                     std::string guid = {}, std::int64_t place = 0) {
        store::Statement row(m_db, "INSERT INTO moz_bookmarks (type, fk, parent, position, title, guid) "
                                   "VALUES (?, NULLIF(?, 0), ?, 0, ?, ?)");
        row.bind(1, std::int64_t{type});
        row.bind(2, place);
        row.bind(3, parent);
        if (title) {
            row.bind(4, *title);
        }
        // Only rows without a given guid advance the counter, so the first folder or bookmark a
        // test adds gets "guid1".
        row.bind(5, guid.empty() ? "guid" + std::to_string(++m_guids) : guid);
        EXPECT_EQ(row.step(), SQLITE_DONE);
        return sqlite3_last_insert_rowid(m_db);
    }

    sqlite3* m_db = nullptr;
    int m_guids = 0;
};

std::vector<std::string> listed(const FavoritesList& list) {
    std::vector<std::string> lines;
    for (const auto& entry : list.entries) {
        lines.push_back(entry.relativePath + "|" + entry.address);
    }
    return lines;
}

// Records each name with its size, such as "places.sqlite:32768", so a file added, removed or
// resized shows up when two results are compared. The set makes the comparison independent of the
// unspecified order of directory iteration.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.insert(item.path().filename().string() + ":" + std::to_string(fs::file_size(item.path())));
    }
    return names;
}

TEST(FirefoxBookmarks, ReadsTheTreeFromACopyWhileTheBrowserHoldsItsLock) {
    test::TestDirectory directory;
    fs::create_directory("profile");
    PlacesFile places("profile/places.sqlite");
    const auto work = places.folder(Toolbar, "Work");
    const auto team = places.folder(work, "Team");
    places.bookmark(team, "Wiki", "https://wiki.example.com/");
    places.bookmark(Toolbar, "Top", "https://top.example.com/");
    places.separator(Toolbar);
    places.bookmark(Menu, "Ünïcödé \"title\"", "https://menu.example.com/");
    places.bookmark(Menu, "Most Visited", "place:sort=8&maxResults=10");
    places.bookmark(Unfiled, std::nullopt, "https://untitled.example.com/");
    places.bookmark(Mobile, "Phone", "https://phone.example.com/");
    const auto tag = places.folder(Tags, "news");
    places.bookmark(tag, std::nullopt, "https://menu.example.com/");
    // The log beside the database shows that the rows may still be there and not in the main file,
    // so a reader that took places.sqlite alone could miss them.
    ASSERT_TRUE(fs::exists("profile/places.sqlite-wal"));
    const auto before = filesIn("profile");

    const auto list = readFirefoxBookmarks(directory.path() / "profile");
    // The result is in path order, not in the order of insertion: Wiki was added before Top but
    // follows it. The separator, the "place:" query and the bookmark under Tags are left out, and
    // a bookmark with no title keeps its folder path with nothing after the slash.
    EXPECT_EQ(listed(list),
              (std::vector<std::string>{"Bookmarks Menu/Ünïcödé \"title\"|https://menu.example.com/",
                                        "Bookmarks Toolbar/Top|https://top.example.com/",
                                        "Bookmarks Toolbar/Work/Team/Wiki|https://wiki.example.com/",
                                        "Mobile Bookmarks/Phone|https://phone.example.com/",
                                        "Other Bookmarks/|https://untitled.example.com/"}));
    EXPECT_TRUE(list.problems.empty()) << list.problems.front().text;
    EXPECT_EQ(list.entries[2].folders(), (std::vector<std::string>{"Bookmarks Toolbar", "Work", "Team"}));
    EXPECT_EQ(list.entries[2].name, "Wiki");
    EXPECT_EQ(list.entries[2].originalFile, (directory.path() / "profile" / "places.sqlite").string());
    EXPECT_FALSE(list.entries[2].isShortcutFile);
    EXPECT_EQ(filesIn("profile"), before); // the profile is only read
}

TEST(FirefoxBookmarks, AFileThatIsNoBookmarkStoreIsReportedByName) {
    test::TestDirectory directory;
    for (const auto* profile : {"text", "encrypted", "damaged", "missing"}) {
        fs::create_directory(profile);
    }
    std::ofstream("text/places.sqlite") << "This is a note, not a database.\n";
    {
        // The block closes the database before it is read, which moves the log into the main file.
        // The same holds for the damaged store, whose pages must be in the main file before they
        // are overwritten.
        PlacesFile encrypted("encrypted/places.sqlite", "a secret");
        encrypted.bookmark(Menu, "Hidden", "https://hidden.example.com/");
    }
    {
        PlacesFile damaged("damaged/places.sqlite");
        damaged.run("BEGIN");
        for (int i = 0; i < 400; ++i) {
            damaged.bookmark(Menu, "Site " + std::to_string(i),
                             "https://site" + std::to_string(i) + ".example.com/");
        }
        damaged.run("COMMIT");
    }
    {
        std::fstream file("damaged/places.sqlite", std::ios::in | std::ios::out | std::ios::binary);
        // Pages are 32768 bytes, so writing starts 100 bytes into page 2 and ends 100 bytes into
        // page 5. Page 1, with the file header and the schema, stays whole: the file still looks
        // like a database, and the failure appears only when table pages are read. Opening with
        // both in and out keeps the existing content from being truncated.
        file.seekp(32768 + 100);
        file << std::string(3 * 32768, '\x5a');
    }
    const std::string notADatabase =
        "cannot be read as a Firefox bookmark store (file is encrypted or is not a database)";
    for (const auto& [profile, text] : std::vector<std::pair<std::string, std::string>>{
             {"text", notADatabase}, {"encrypted", notADatabase}, {"missing", "no such file"}}) {
        const auto list = readFirefoxBookmarks(directory.path() / profile);
        ASSERT_EQ(list.problems.size(), 1u) << profile;
        EXPECT_EQ(list.problems[0].file, (directory.path() / profile / "places.sqlite").string());
        EXPECT_EQ(list.problems[0].text, text);
        EXPECT_TRUE(list.entries.empty());
    }
    const auto damaged = readFirefoxBookmarks(directory.path() / "damaged");
    ASSERT_EQ(damaged.problems.size(), 1u);
    // Only the start of the text is compared, because the reason in brackets depends on which
    // damaged page SQLite meets first.
    EXPECT_TRUE(damaged.problems[0].text.starts_with("cannot be read as a Firefox bookmark store"))
        << damaged.problems[0].text;
}

TEST(FirefoxBookmarks, HostileFilesAreRefusedByNameWithoutWaitingOrFillingTheTemporaryFolder) {
    test::TestDirectory directory;
    for (const auto* profile : {"pipe", "device", "folder", "log-device", "log-huge", "deep"}) {
        fs::create_directory(profile);
    }
    // Opening a pipe for reading blocks until a writer appears, and none does here, so a reader
    // that opens before checking the file type would hang the test.
    ASSERT_EQ(::mkfifo("pipe/places.sqlite", 0600), 0);
    // /dev/zero has no end, so copying it would go on until the disk is full. The link must be
    // followed to find the device, yet the problem names the link's own path.
    fs::create_symlink("/dev/zero", "device/places.sqlite");
    fs::create_directory("folder/places.sqlite");
    // Each store is closed at the end of its turn, which removes its real log and leaves the
    // "-wal" name free for the device link or the oversized file.
    for (const auto* profile : {"log-device", "log-huge"}) {
        PlacesFile places(fs::path(profile) / "places.sqlite");
        places.bookmark(Menu, "Site", "https://site.example.com/");
    }
    fs::create_symlink("/dev/zero", "log-device/places.sqlite-wal");
    std::ofstream("log-huge/places.sqlite-wal").close();
    // The size is 1073741825 bytes, one more than the limit of 1 GB, so this also pins down where
    // the limit lies.
    fs::resize_file("log-huge/places.sqlite-wal", (std::uintmax_t(1) << 30) + 1); // sparse: no disk used
    {
        PlacesFile deep("deep/places.sqlite");
        deep.run("BEGIN");
        std::int64_t folder = Menu;
        // The loop makes 1000 folders, one inside the other, below Menu. With Menu itself the
        // bookmark lies under 1001 folders, just past the limit of 1000.
        for (int level = 1; level < 1001; ++level) {
            folder = deep.folder(folder, "L");
        }
        deep.bookmark(folder, "Too deep", "https://deep.example.com/");
        deep.run("COMMIT");
    }
    const auto in = [&](const std::string& file) { return (directory.path() / file).string(); };
    for (const auto& [profile, problem] : std::vector<std::pair<std::string, std::string>>{
             {"pipe", in("pipe/places.sqlite") + ": is a named pipe, not a file"},
             {"device", in("device/places.sqlite") + ": is a device, not a file"},
             {"folder", in("folder/places.sqlite") + ": is a folder, not a file"},
             {"log-device", in("log-device/places.sqlite-wal") + ": is a device, not a file"},
             {"log-huge", in("log-huge/places.sqlite-wal") + ": is larger than 1 GB and is not copied"},
             {"deep", in("deep/places.sqlite") + ": holds folders nested deeper than 1000 levels and is not "
                                                 "read"}}) {
        const auto list = readFirefoxBookmarks(directory.path() / profile);
        ASSERT_EQ(list.problems.size(), 1u) << profile;
        EXPECT_EQ(describe(list.problems[0]), problem);
        EXPECT_TRUE(list.entries.empty()) << profile;
    }
}

} // namespace
} // namespace qv::import
