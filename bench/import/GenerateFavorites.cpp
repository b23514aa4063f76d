// Writes a browser profile with N bookmarks: a Firefox places.sqlite (the bookmark tree in
// moz_bookmarks over the addresses in moz_places, 32 KB pages, write-ahead log) or a Chromium
// Bookmarks file (JSON, keys in Chromium's order, each folder's name after its children). The
// bookmarks lie in folders of 50 under the three top folders, every fourth folder inside another;
// PADDING adds that many bytes of "meta_info" to every Chromium bookmark, for large files.
#include "store/Sqlite.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both writers fill folders up to this number; the Chromium writer also derives its folder count
// from it.
constexpr long LinksPerFolder = 50;

// The host repeats after 9973 links while the path keeps the full number, so addresses stay
// distinct: n = 10000 gives site27 with path/10000.
std::string address(long n) {
    return "https://site" + std::to_string(n % 9973) + ".example.com/path/" + std::to_string(n) +
           "?ref=bench&n=" + std::to_string(n);
}

std::string title(long n) {
    return "Page " + std::to_string(n) + " of the benchmark collection";
}

// Ends the whole program with status 1 at the first failing statement, so callers need no check of
// their own.
void run(sqlite3* db, const char* sql) {
    if (qv::store::execute(db, sql) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void addBookmarks(sqlite3* db, long links);

int writeFirefox(long links, const std::filesystem::path& profile) {
    sqlite3* db = nullptr;
    // Opening creates the file if it is absent. A profile that already holds these tables makes
    // the CREATE TABLE below fail, which ends the program.
    if (sqlite3_open((profile / "places.sqlite").c_str(), &db) != SQLITE_OK) {
        return 1;
    }
    // The page size must come before the switch to WAL and before the first table, because SQLite
    // cannot change it once the database is in WAL mode.
    run(db, "PRAGMA page_size = 32768");
    run(db, "PRAGMA journal_mode = WAL");
    run(db, "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
            "rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, guid TEXT, url_hash INTEGER DEFAULT 0 NOT "
            "NULL)");
    run(db, "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, "
            "parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, "
            "dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, "
            "syncChangeCounter INTEGER NOT NULL DEFAULT 1)");
    // One transaction around all inserts; without it SQLite would commit every row separately,
    // which is far slower.
    run(db, "BEGIN");
    addBookmarks(db, links);
    run(db, "COMMIT");
    // SQLite refuses to close a connection that still has open statements; the two prepared ones
    // are local to addBookmarks and are gone by now.
    return sqlite3_close(db) == SQLITE_OK ? 0 : 1;
}

void addBookmarks(sqlite3* db, long links) {
    // The ids are written out because the tops array below refers to these rows by number.
    run(db, "INSERT INTO moz_bookmarks (id, type, parent, title, guid) VALUES (1, 2, 0, '', 'root________'), "
            "(2, 2, 1, 'menu', 'menu________'), (3, 2, 1, 'toolbar', 'toolbar_____'), "
            "(4, 2, 1, 'tags', 'tags________'), (5, 2, 1, 'unfiled', 'unfiled_____'), "
            "(6, 2, 1, 'mobile', 'mobile______')");
    qv::store::Statement place(db, "INSERT INTO moz_places (url, title) VALUES (?, ?)");
    // A folder passes 0 as fk, which NULLIF stores as NULL; a link passes the id of its row in
    // moz_places.
    qv::store::Statement item(db, "INSERT INTO moz_bookmarks (type, fk, parent, position, title, guid) "
                                  "VALUES (?, NULLIF(?, 0), ?, ?, ?, ?)");
    // Inserts one row of the tree and returns its id, which the loop uses as the parent of the
    // folder's links.
    const auto add = [&](int type, std::int64_t fk, std::int64_t parent, long position,
                         const std::string& text) {
        // A statement that has been stepped must be reset before SQLite accepts new bindings.
        item.reset();
        item.bind(1, std::int64_t{type});
        item.bind(2, fk);
        item.bind(3, parent);
        item.bind(4, std::int64_t{position});
        item.bind(5, text);
        item.bind(6, "g" + std::to_string(sqlite3_last_insert_rowid(db)));
        item.step();
        return sqlite3_last_insert_rowid(db);
    };
    // Folders placed at the top rotate through toolbar, menu and unfiled.
    const std::int64_t tops[] = {3, 2, 5};
    std::int64_t outer = 0;
    for (long n = 0, folder = 0; n < links; ++folder) {
        // Folders 3, 7, 11 and so on go into the folder written just before them. Folder 3 lands
        // in folder 2, and folder 4 is back under a top folder. An inner folder never becomes
        // outer, so nesting stops at that one level.
        const bool inner = folder % 4 == 3 && outer != 0;
        const auto parent = inner ? outer : tops[folder % 3];
        const auto id = add(2, 0, parent, folder, "Folder " + std::to_string(folder));
        if (!inner) {
            outer = id;
        }
        // Only this loop advances n, so the last folder may be short: 120 links give folders of
        // 50, 50 and 20.
        for (long i = 0; i < LinksPerFolder && n < links; ++i, ++n) {
            place.reset();
            place.bind(1, address(n));
            place.bind(2, title(n));
            place.step();
            // The row id must be read right after the place is inserted, since it is the
            // connection's latest insert; add receives it before making its own.
            add(1, sqlite3_last_insert_rowid(db), id, i, title(n));
        }
    }
}

// Chromium writes its own escapes; the generated names and addresses need none.
void writeBookmark(std::FILE* out, long n, long padding, bool last) {
    // The number is padded to ten digits to keep the date at 17: n = 5 gives 13349870000000005.
    // The comma is left out after the last bookmark of a folder, as JSON allows no trailing one.
    std::fprintf(out,
                 "{\n \"date_added\": \"1334987%010ld\",\n \"guid\": \"%08lx-0000-4000-8000-000000000000\",\n"
                 " \"id\": \"%ld\",\n \"meta_info\": {\n  \"note\": \"%s\"\n },\n \"name\": \"%s\",\n"
                 " \"type\": \"url\",\n \"url\": \"%s\"\n}%s\n",
                 n, static_cast<unsigned long>(n), n + 100,
                 std::string(static_cast<std::size_t>(padding), 'x').c_str(), title(n).c_str(),
                 address(n).c_str(), last ? "" : ",");
}

int writeChromium(long links, long padding, const std::filesystem::path& profile) {
    std::FILE* out = std::fopen((profile / "Bookmarks").c_str(), "w");
    if (out == nullptr) {
        return 1;
    }
    const char* roots[] = {"bookmark_bar", "other", "synced"};
    const char* names[] = {"Bookmarks bar", "Other bookmarks", "Mobile bookmarks"};
    // Rounds up so that a partly filled folder counts: 120 links give 169 / 50 = 3 folders.
    const long folders = (links + LinksPerFolder - 1) / LinksPerFolder;
    std::fprintf(out, "{\n\"checksum\": \"00000000000000000000000000000000\",\n\"roots\": {\n");
    long n = 0;
    for (int root = 0; root < 3; ++root) {
        std::fprintf(out, "\"%s\": {\n\"children\": [\n", roots[root]);
        // The remainder goes to the first roots: 7 folders are split 3, 2, 2. A root without
        // folders still gets an empty children list.
        const long mine = folders / 3 + (root < folders % 3 ? 1 : 0);
        for (long folder = 0; folder < mine; ++folder) {
            std::fprintf(out, "{\n\"children\": [\n");
            for (long i = 0; i < LinksPerFolder && n < links; ++i, ++n) {
                // A bookmark is the last of its folder when the folder is full or the links run
                // out.
                writeBookmark(out, n, padding, i + 1 == LinksPerFolder || n + 1 == links);
            }
            std::fprintf(out, "],\n\"name\": \"Folder %ld\",\n\"type\": \"folder\"\n}%s\n", folder,
                         folder + 1 == mine ? "" : ",");
        }
        std::fprintf(out, "],\n\"name\": \"%s\",\n\"type\": \"folder\"\n}%s\n", names[root],
                     root == 2 ? "" : ",");
    }
    std::fprintf(out, "},\n\"version\": 1\n}\n");
    // Closing writes out what is still buffered, so a full disk may show up only here.
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (std::string(argv[1]) != "firefox" && std::string(argv[1]) != "chromium")) {
        std::fprintf(stderr, "usage: bench_favorites_generate firefox|chromium LINKS PROFILE [PADDING]\n");
        return 2;
    }
    const long links = std::atol(argv[2]);
    const std::filesystem::path profile = argv[3];
    std::filesystem::create_directories(profile);
    return std::string(argv[1]) == "firefox"
               ? writeFirefox(links, profile)
               : writeChromium(links, argc > 4 ? std::atol(argv[4]) : 0, profile);
}
