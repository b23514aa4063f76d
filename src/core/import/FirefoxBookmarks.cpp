#include "import/FirefoxBookmarks.h"

#include "import/RegularFile.h"
#include "store/Sqlite.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace qv::import {
namespace {

namespace fs = std::filesystem;

constexpr int BookmarkType = 1;
constexpr int FolderType = 2;
constexpr int CopyAttempts = 5;
constexpr std::size_t CopyBuffer = 1 << 16;
constexpr std::uint64_t NoLimit = std::numeric_limits<std::uint64_t>::max();
// A log this large is no log of a bookmark store; copying it would fill the temporary folder.
constexpr std::uint64_t LargestLog = std::uint64_t(1) << 30;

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

// Copies at most the size the file had when it was opened: a file that grows meanwhile (the log
// that Firefox writes to) is copied as it was, and a device passed off as the file is refused.
std::string copyFile(const fs::path& from, const fs::path& to, std::uint64_t limit, int& errorNumber) {
    RegularFile in(from);
    errorNumber = in.errorNumber();
    if (!in.isOpen()) {
        return in.problem();
    }
    if (in.size() > limit) {
        return "is larger than " + std::to_string(limit >> 30) + " GB and is not copied";
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(CopyBuffer);
    for (std::uint64_t left = in.size(); left > 0 && out;) {
        const auto got = ::read(in.descriptor(), buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // the file is shorter now: what there is counts
        }
        out.write(buffer.data(), got);
        left -= static_cast<std::uint64_t>(got);
    }
    out.close();
    return out ? "" : "cannot be copied";
}

// Copies the database with its write-ahead log, again when Firefox moved the log into the database
// file while we copied: a log belongs to the database file it was written against.
std::optional<FavoritesProblem> copyDatabase(const fs::path& places, const fs::path& copy) {
    const auto log = fs::path(places.string() + "-wal");
    const auto logCopy = fs::path(copy.string() + "-wal");
    const auto problemOf = [](const fs::path& file, std::string text) {
        return FavoritesProblem{textFrom(file.string()), std::move(text)};
    };
    for (int attempt = 0; attempt < CopyAttempts; ++attempt) {
        const auto before = fileState(places);
        int errorNumber = 0;
        if (auto problem = copyFile(places, copy, NoLimit, errorNumber); !problem.empty()) {
            return problemOf(places, errorNumber == ENOENT ? "no such file" : problem);
        }
        std::error_code error;
        fs::remove(logCopy, error);
        // A log gone meanwhile was moved into the database.
        if (auto problem = copyFile(log, logCopy, LargestLog, errorNumber);
            !problem.empty() && errorNumber != ENOENT) {
            return problemOf(log, problem);
        }
        if (before && before == fileState(places)) {
            return std::nullopt;
        }
    }
    return problemOf(places, "changes too fast to be copied");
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
        if (code != SQLITE_DONE) {
            problem(db);
        }
        for (const auto& [id, node] : m_nodes) {
            if (node.type == BookmarkType && !node.address.empty() && !node.address.starts_with("place:")) {
                if (const auto folder = folderOf(node.parent)) {
                    m_list.addInFolder(*folder, node.title, node.address, m_fileText, false);
                }
            }
        }
        if (m_tooDeep) {
            m_list.entries.clear();
            m_list.addProblem(m_fileText, tooDeepText());
        }
    }

private:
    void problem(sqlite3* db) {
        m_list.addProblem(m_fileText, std::string("cannot be read as a Firefox bookmark store (") +
                                          sqlite3_errmsg(db) + ")");
    }

    // The folder with its folders up to the top folder; nothing below the tags, nothing for a folder
    // whose parents do not lead to the root, and nothing deeper than the deepest folder followed.
    // Folders found are kept for the next bookmark.
    std::optional<FolderRef> folderOf(std::int64_t folder) {
        std::vector<std::int64_t> below; // the folders from `folder` up, not known yet
        std::optional<FolderRef> found;
        for (std::int64_t at = folder;;) {
            if (const auto known = m_folders.find(at); known != m_folders.end()) {
                found = known->second;
                break;
            }
            m_folders[at] = std::nullopt; // a loop of parents ends here
            const auto node = m_nodes.find(at);
            const auto parent = node == m_nodes.end() ? m_nodes.end() : m_nodes.find(node->second.parent);
            if (parent == m_nodes.end() || node->second.type != FolderType) {
                break;
            }
            if (parent->second.parent == 0 && parent->second.type == FolderType) {
                found = topFolder(node->second);
                m_folders[at] = found;
                break;
            }
            below.push_back(at);
            at = node->second.parent;
        }
        for (auto id = below.rbegin(); id != below.rend(); ++id) {
            if (found && (*found)->depth >= DeepestBrowserFolder) {
                m_tooDeep = true;
                found.reset();
            }
            if (found) {
                found = subfolder(*found, m_nodes[*id].title);
            }
            m_folders[*id] = found;
        }
        return m_folders[folder];
    }

    static std::optional<FolderRef> topFolder(const Node& node) {
        if (node.guid == TagsFolder) {
            return std::nullopt;
        }
        const auto named = topFolderNames().find(node.guid);
        return subfolder(nullptr, named != topFolderNames().end() ? named->second : node.title);
    }

    FavoritesList& m_list;
    std::string m_fileText;
    std::map<std::int64_t, Node> m_nodes;
    std::map<std::int64_t, std::optional<FolderRef>> m_folders;
    bool m_tooDeep = false;
};

} // namespace

FavoritesList readFirefoxBookmarks(const fs::path& profile) {
    const auto places = profile / "places.sqlite";
    FavoritesList list;
    const auto fileText = textFrom(places.string());
    const PrivateFolder folder;
    if (folder.path().empty()) {
        list.addProblem(fileText, "no private copy can be made (" + folder.error() + ")");
        return list;
    }
    const auto copy = folder.path() / "places.sqlite";
    if (auto problem = copyDatabase(places, copy)) {
        list.problems.push_back(std::move(*problem));
        return list;
    }
    sqlite3* db = nullptr;
    // Writable, so that the copy's log can be read into it; the copy is ours alone.
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        list.addProblem(fileText, std::string("cannot be opened (") + sqlite3_errmsg(db) + ")");
    } else {
        store::execute(db, "PRAGMA query_only = 1");
        PlacesReader(list, fileText).read(db);
    }
    sqlite3_close(db);
    list.sortByPath();
    return list;
}

} // namespace qv::import
