/*
 * Walks a folder tree recursively and gathers its files into one list, which is sorted by path at
 * the end. Each folder must pass a check of its device and inode numbers before it is read, and
 * that is what ends loops made by links. The chain of folders is handed down the recursion, and
 * each file is added with the chain it was found under. Problems are noted in the same list and
 * the walk goes on.
 */
#include "import/FavoritesFolderWalk.h"

#include "locations/ShortcutFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace qv::import {
namespace {

namespace fs = std::filesystem;

using FolderId = std::pair<dev_t, ino_t>;

class FolderWalk final {
public:
    explicit FolderWalk(const fs::path& root)
        : m_rootText(textFrom(root.string())) {
        // The slash is put back when paths are joined: "/fav/" becomes "/fav", giving
        // "/fav/News/a.url". A lone "/" stays.
        while (m_rootText.size() > 1 && m_rootText.back() == '/') {
            m_rootText.pop_back();
        }
    }

    FavoritesList run(const fs::path& root) {
        std::error_code error;
        if (!fs::is_directory(root, error)) {
            return {};
        }
        // The root is recorded too, so a link further down that leads back to it is recognised.
        if (enter(root)) {
            walk(root, nullptr);
        }
        return std::move(m_list);
    }

private:
    // False when the folder was read before (through another link) or cannot be identified.
    bool enter(const fs::path& folder) {
        struct stat status {};
        // stat follows links, so a link and the folder it points to give the same pair of numbers.
        if (::stat(folder.c_str(), &status) != 0) {
            m_list.addProblem(textFrom(folder.string()), std::strerror(errno));
            return false;
        }
        if (!m_visited.emplace(status.st_dev, status.st_ino).second) {
            m_list.addProblem(textFrom(folder.string()), "leads to a folder already read; not followed");
            return false;
        }
        return true;
    }

    void walk(const fs::path& folder, const FolderRef& folders) {
        std::error_code error;
        fs::directory_iterator item(folder, error);
        for (const fs::directory_iterator end; !error && item != end; item.increment(error)) {
            const auto& path = item->path();
            std::error_code statusError;
            // An entry that is neither a folder nor a regular file, such as a link whose target is
            // gone, is passed over without a report.
            const auto status = item->status(statusError); // through a link
            if (fs::is_directory(status)) {
                if (enter(path)) {
                    walk(path, subfolder(folders, textFrom(path.filename().string())));
                }
            } else if (fs::is_regular_file(status)) {
                addFile(path, folders);
            }
        }
        // Reached both when the folder could not be opened and when reading it broke off; files
        // added before the break stay in the list.
        if (error) {
            m_list.addProblem(textFrom(folder.string()), "cannot be read (" + error.message() + ")");
        }
    }

    void addFile(const fs::path& path, const FolderRef& folders) {
        auto name = textFrom(path.filename().string());
        std::string original = m_rootText;
        for (const auto& folder : folderNames(folders)) {
            original += '/' + folder;
        }
        original += '/' + name;
        std::string address;
        if (locations::isShortcutFileName(name)) {
            auto content = locations::readShortcut(path);
            if (!content.problem.empty()) {
                m_list.addProblem(original, content.problem);
            }
            address = std::move(content.address);
        }
        // Files that are not shortcuts are listed too, with an empty address, and so is a shortcut
        // whose reading reported a problem.
        m_list.addInFolder(folders, std::move(name), std::move(address), std::move(original), true);
    }

    std::string m_rootText;
    std::set<FolderId> m_visited;
    FavoritesList m_list;
};

} // namespace

FavoritesList walkFavoritesFolder(const fs::path& folder) {
    auto list = FolderWalk(folder).run(folder);
    // Directory iteration has no defined order, so sorting makes the result repeatable.
    list.sortByPath();
    return list;
}

} // namespace qv::import
