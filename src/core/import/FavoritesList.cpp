/*
 * Collects the favorites of one source together with the problems met while reading it. Folders
 * are nodes that point up to their parent, so a path is found by climbing from the innermost
 * folder and reversing the result. A list of folder names is first turned into such nodes, then
 * takes the same way as a ready folder: the path is joined, cut and stored with the entry. Sorting
 * uses that stored path, so it belongs after the last entry.
 */
#include "import/FavoritesList.h"

#include "shell/Text.h"

#include <algorithm>

namespace qv::import {
namespace {

// As much of a path as the site information holds; longer paths are cut as they are put together.
constexpr std::size_t RelativePathWidth = 1000;
// A UTF-8 character takes at most 4 bytes, so text of more than 4000 bytes surely holds more than
// 1000 characters.
constexpr std::size_t RelativePathBytes = RelativePathWidth * 4;

std::vector<const FavoriteFolder*> chain(const FolderRef& innermost) {
    std::vector<const FavoriteFolder*> folders;
    for (const FavoriteFolder* at = innermost.get(); at != nullptr; at = at->parent.get()) {
        folders.push_back(at);
    }
    std::reverse(folders.begin(), folders.end());
    return folders;
}

} // namespace

FolderRef subfolder(const FolderRef& parent, std::string name) {
    return std::make_shared<const FavoriteFolder>(
        FavoriteFolder{std::move(name), parent, parent ? parent->depth + 1 : 1});
}

std::vector<std::string> folderNames(const FolderRef& folder) {
    std::vector<std::string> names;
    for (const auto* at : chain(folder)) {
        names.push_back(at->name);
    }
    return names;
}

void FavoritesList::add(const std::vector<std::string>& folders, std::string name, std::string address,
                        std::string originalFile, bool isShortcutFile) {
    FolderRef folder;
    for (const auto& folderName : folders) {
        // Every call builds nodes of its own; an empty list leaves the folder null, the top of the
        // source.
        folder = subfolder(folder, folderName);
    }
    addInFolder(std::move(folder), std::move(name), std::move(address), std::move(originalFile),
                isShortcutFile);
}

void FavoritesList::addInFolder(FolderRef folder, std::string name, std::string address,
                                std::string originalFile, bool isShortcutFile) {
    FavoriteEntry entry;
    const auto append = [&entry](const std::string& part) {
        entry.relativePath +=
            part.size() > RelativePathBytes ? shell::cutToWidth(part, RelativePathWidth) : part;
    };
    for (const auto* at : chain(folder)) {
        // Beyond this size the final cut drops whatever would follow, so the remaining folders
        // need not be joined.
        if (entry.relativePath.size() > RelativePathBytes) {
            break;
        }
        append(at->name);
        entry.relativePath += '/';
    }
    append(name);
    if (entry.relativePath.size() > RelativePathWidth) {
        entry.relativePath = shell::cutToWidth(entry.relativePath, RelativePathWidth);
    }
    // Moved only now, because the loop above climbs from this folder and the path needed the name.
    entry.folder = std::move(folder);
    entry.name = std::move(name);
    entry.address = std::move(address);
    entry.originalFile = std::move(originalFile);
    entry.isShortcutFile = isShortcutFile;
    entries.push_back(std::move(entry));
}

void FavoritesList::addProblem(std::string file, std::string text) {
    problems.push_back({std::move(file), std::move(text)});
}

void FavoritesList::sortByPath() {
    // Compares bytes, so "Zoo" comes before "apple"; equal paths keep the order they were added
    // in.
    std::stable_sort(entries.begin(), entries.end(), [](const FavoriteEntry& a, const FavoriteEntry& b) {
        return a.relativePath < b.relativePath;
    });
}

std::string tooDeepText() {
    return "holds folders nested deeper than " + std::to_string(DeepestBrowserFolder) +
           " levels and is not read";
}

std::string describe(const FavoritesProblem& problem) {
    return problem.file + ": " + problem.text;
}

std::string textFrom(std::string bytes) {
    return shell::isValidUtf8(bytes) ? std::move(bytes) : shell::windows1252ToUtf8(bytes);
}

} // namespace qv::import
