/*
 * Reads the bookmarks of a Firefox profile from a temporary copy of its database. The database and
 * its log are copied until the original stays unchanged during a copy, then every row is loaded
 * into memory, since a bookmark's folders are rows of the same table and may come after it. Only
 * then is each bookmark's chain of parents followed to a top folder, with the paths found on the
 * way kept for later bookmarks. Problems go into the returned list instead of being thrown, and
 * the temporary folder is removed on every way out.
 */
#include "import/FirefoxBookmarks.h"

#include "store/Sqlite.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

namespace qv::import {
namespace {

namespace fs = std::filesystem;

constexpr int BookmarkType = 1;
constexpr int FolderType = 2;
constexpr int CopyAttempts = 5;

// Top folders are recognised by their fixed GUIDs, so their names here do not depend on the titles
// stored in the database.
const std::map<std::string, std::string>& topFolderNames() {
    static const std::map<std::string, std::string> names = {{"menu________", "Bookmarks Menu"},
                                                             {"toolbar_____", "Bookmarks Toolbar"},
                                                             {"unfiled_____", "Other Bookmarks"},
                                                             {"mobile______", "Mobile Bookmarks"}};
    return names;
}
constexpr const char* TagsFolder = "tags________";

// A folder of our own under the system's temporary folder, readable by nobody else, removed with
// everything in it at the end.
class PrivateFolder final {
public:
    PrivateFolder() {
        std::error_code error;
        auto pattern = (fs::temp_directory_path(error) / "qv-places-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself and creates the folder with access for its
        // owner only. An empty m_path afterwards means that there is no folder, which the caller
        // has to check.
        if (!error && ::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        } else {
            m_error = std::strerror(errno);
        }
    }
    ~PrivateFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    // A copy would remove the folder a second time, or while the other object still uses it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const fs::path& path() const { return m_path; }
    const std::string& error() const { return m_error; }

private:
    fs::path m_path;
    std::string m_error;
};

// What tells that Firefox wrote to the file meanwhile.
std::optional<std::pair<off_t, std::int64_t>> fileState(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // Size and modification time together, the time in nanoseconds: 2 s and 5 ns become
    // 2000000005.
    return std::pair(status.st_size,
                     std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec);
}

std::string copyFile(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        return std::strerror(errno);
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    // Closing flushes the last buffered bytes, so a full disk still shows up in the test of the
    // stream below.
    out.close();
    return in.bad() || !out ? "cannot be copied" : "";
}

// Copies the database with its write-ahead log, again when Firefox moved the log into the database
// file while we copied: a log belongs to the database file it was written against.
std::string copyDatabase(const fs::path& places, const fs::path& copy) {
    const auto log = fs::path(places.string() + "-wal");
    const auto logCopy = fs::path(copy.string() + "-wal");
    for (int attempt = 0; attempt < CopyAttempts; ++attempt) {
        const auto before = fileState(places);
        if (auto problem = copyFile(places, copy); !problem.empty()) {
            return problem;
        }
        std::error_code error;
        // A log left by the previous attempt must not stay beside the new copy of the database
        // when the original no longer has one.
        fs::remove(logCopy, error);
        if (fs::exists(log, error)) {
            (void)copyFile(log, logCopy); // a log gone meanwhile was moved into the database
        }
        // Two failed looks at the file would compare equal, hence the test that the first one
        // succeeded.
        if (before && before == fileState(places)) {
            return {};
        }
    }
    return "changes too fast to be copied";
}

struct Node {
    std::int64_t parent = 0;
    int type = 0;
    std::string title;
    std::string guid;
    std::string address;
};

class PlacesReader final {
public:
    PlacesReader(FavoritesList& list, std::string fileText)
        : m_list(list)
        , m_fileText(std::move(fileText)) {}

    void read(sqlite3* db) {
        // The left join keeps the folders, which have no row in moz_places but are needed to build
        // the paths.
        store::Statement rows(db,
                              "SELECT b.id, b.type, b.parent, b.title, b.guid, p.url FROM moz_bookmarks b "
                              "LEFT JOIN moz_places p ON p.id = b.fk");
        if (!rows.valid()) {
            problem(db);
            return;
        }
        int code = SQLITE_ROW;
        while ((code = rows.step()) == SQLITE_ROW) {
            Node node{rows.integer(2), static_cast<int>(rows.integer(1)), textFrom(rows.text(3)),
                      rows.text(4), textFrom(rows.text(5))};
            m_nodes.emplace(rows.integer(0), std::move(node));
        }
        // Stepping ended on an error rather than at the last row. It is reported, and the rows
        // loaded so far are still used below.
        if (code != SQLITE_DONE) {
            problem(db);
        }
        for (const auto& [id, node] : m_nodes) {
            if (node.type == BookmarkType && !node.address.empty() && !node.address.starts_with("place:")) {
                // The pointer leads into m_paths, and add takes its own copy of the folders.
                if (const auto* folders = foldersOf(node.parent)) {
                    m_list.add(*folders, node.title, node.address, m_fileText, false);
                }
            }
        }
    }

private:
    void problem(sqlite3* db) {
        m_list.addProblem(m_fileText, std::string("cannot be read as a Firefox bookmark store (") +
                                          sqlite3_errmsg(db) + ")");
    }

    // The folder names from the top folder down to `folder`; nothing below the tags, and nothing
    // for a folder whose parents do not lead to the root. Paths found are kept for the next bookmark.
    const std::vector<std::string>* foldersOf(std::int64_t folder) {
        // With root 1, toolbar 3 in it, "News" 7 in 3 and "Tech" 9 in 7, a call for 9 collects 9
        // and 7 and stops at 3 with {"Bookmarks Toolbar"}. Going back, 7 gets "News" appended and
        // 9 gets "Tech" after that.
        std::vector<std::int64_t> below; // the folders from `folder` up, whose path is still unknown
        std::optional<std::vector<std::string>> path;
        for (std::int64_t at = folder;;) {
            // A known entry may also be empty, for a folder already found to be under the tags or
            // cut off from the root; everything collected below it then becomes empty too.
            if (const auto known = m_paths.find(at); known != m_paths.end()) {
                path = known->second;
                break;
            }
            m_paths[at] = std::nullopt; // a loop of parents ends here
            const auto node = m_nodes.find(at);
            const auto parent = node == m_nodes.end() ? m_nodes.end() : m_nodes.find(node->second.parent);
            // The parent row is missing, or this is no folder: the path stays empty, and the
            // bookmarks below are left out.
            if (parent == m_nodes.end() || node->second.type != FolderType) {
                break;
            }
            // The root is the folder whose own parent is 0, so the folder at hand is a top folder.
            // The root itself gets no path, as no row is its parent.
            if (parent->second.parent == 0 && parent->second.type == FolderType) {
                path = topFolder(node->second);
                m_paths[at] = path;
                break;
            }
            below.push_back(at);
            at = node->second.parent;
        }
        // From the topmost collected folder down, so that each one stores the path of its parent
        // plus its own title.
        for (auto id = below.rbegin(); id != below.rend(); ++id) {
            if (path) {
                path->push_back(m_nodes[*id].title);
            }
            m_paths[*id] = path;
        }
        const auto& found = m_paths[folder];
        return found ? &*found : nullptr;
    }

    static std::optional<std::vector<std::string>> topFolder(const Node& node) {
        // No path for the tags folder means none for anything below it, which keeps tag entries
        // from appearing as bookmarks.
        if (node.guid == TagsFolder) {
            return std::nullopt;
        }
        const auto named = topFolderNames().find(node.guid);
        return std::vector<std::string>{named != topFolderNames().end() ? named->second : node.title};
    }

    FavoritesList& m_list;
    std::string m_fileText;
    std::map<std::int64_t, Node> m_nodes;
    std::map<std::int64_t, std::optional<std::vector<std::string>>> m_paths;
};

} // namespace

FavoritesList readFirefoxBookmarks(const fs::path& profile) {
    const auto places = profile / "places.sqlite";
    FavoritesList list;
    const auto fileText = textFrom(places.string());
    std::error_code error;
    if (!fs::is_regular_file(places, error)) {
        list.addProblem(fileText, "no such file");
        return list;
    }
    const PrivateFolder folder;
    if (folder.path().empty()) {
        list.addProblem(fileText, "no private copy can be made (" + folder.error() + ")");
        return list;
    }
    const auto copy = folder.path() / "places.sqlite";
    if (auto problem = copyDatabase(places, copy); !problem.empty()) {
        list.addProblem(fileText, problem);
        return list;
    }
    sqlite3* db = nullptr;
    // Writable, so that the copy's log can be read into it; the copy is ours alone.
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite normally hands out a handle even when opening fails; it carries the message and
        // is closed below in both cases.
        list.addProblem(fileText, std::string("cannot be opened (") + sqlite3_errmsg(db) + ")");
    } else {
        // From here on SQLite refuses statements that would change the data of the copy.
        store::execute(db, "PRAGMA query_only = 1");
        PlacesReader(list, fileText).read(db);
    }
    // The connection is closed before the private folder, destroyed on return, deletes the files
    // under it.
    sqlite3_close(db);
    // The bookmarks were added in the order of their ids, so they are sorted only now.
    list.sortByPath();
    return list;
}

} // namespace qv::import
