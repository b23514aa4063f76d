#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qv::import {

// A folder of a source, shared by everything below it: what lies in a folder costs the same however
// deep the folder is.
struct FavoriteFolder {
    std::string name;
    std::shared_ptr<const FavoriteFolder> parent; // none for a folder at the top of the source
    std::size_t depth = 1;                        // 1 at the top
};
using FolderRef = std::shared_ptr<const FavoriteFolder>;

// The folder `name` inside `parent` (none: at the top of the source).
FolderRef subfolder(const FolderRef& parent, std::string name);
// The names of `folder` and the folders above it, from the top of the source down.
std::vector<std::string> folderNames(const FolderRef& folder);

// One favorite as a source holds it: a shortcut file below the Favorites folder, or a bookmark of a
// browser inside its folders.
struct FavoriteEntry {
    FolderRef folder;            // the folder that holds it; none at the top of the source
    std::string name;            // the file name, or the bookmark's title
    std::string address;         // empty for a file that is no shortcut, or one without "URL"
    std::string relativePath;    // the folders and the name joined by "/" (cut to 1000 characters)
    std::string originalFile;    // the file the favorite was read from
    bool isShortcutFile = false; // a file of the Favorites folder: the name is a file name, ".url" and all

    // The folder names from the top of the source down.
    std::vector<std::string> folders() const { return folderNames(folder); }
};

// Something of a source that could not be read; the rest of the source still counts.
struct FavoritesProblem {
    std::string file;
    std::string text;
};

// What a source yielded: its favorites in the order of their relative paths, and what went wrong.
struct FavoritesList {
    std::vector<FavoriteEntry> entries;
    std::vector<FavoritesProblem> problems;

    void addInFolder(FolderRef folder, std::string name, std::string address, std::string originalFile,
                     bool isShortcutFile);
    // The same with the folder names from the top down.
    void add(const std::vector<std::string>& folders, std::string name, std::string address,
             std::string originalFile, bool isShortcutFile);
    void addProblem(std::string file, std::string text);
    void sortByPath();
};

// Browser folders nested deeper than this make their source refused: a hostile file is not followed
// into memory without end.
inline constexpr std::size_t DeepestBrowserFolder = 1000;
// The text of the problem that refuses such a source.
std::string tooDeepText();

// "FILE: TEXT", one problem as a message shows it.
std::string describe(const FavoritesProblem& problem);

// Text from a name or a browser's store that is not UTF-8 is taken as Windows-1252.
std::string textFrom(std::string bytes);

} // namespace qv::import
