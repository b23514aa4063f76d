#pragma once

#include <string>
#include <vector>

namespace qv::import {

// One favorite as a source holds it: a shortcut file below the Favorites folder, or a bookmark of a
// browser inside its folders.
struct FavoriteEntry {
    std::vector<std::string> folders; // the folder names from the top of the source down
    std::string name;                 // the file name, or the bookmark's title
    std::string address;              // empty for a file that is no shortcut, or one without "URL"
    std::string relativePath;         // the folders and the name joined by "/"
    std::string originalFile;         // the file the favorite was read from
    bool isShortcutFile = false;      // the name is a file name, ".url" and all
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

    void add(std::vector<std::string> folders, std::string name, std::string address,
             std::string originalFile, bool isShortcutFile);
    void addProblem(std::string file, std::string text);
    void sortByPath();
};

// "FILE: TEXT", one problem as a message shows it.
std::string describe(const FavoritesProblem& problem);

// Text from a name or a browser's store that is not UTF-8 is taken as Windows-1252.
std::string textFrom(std::string bytes);

} // namespace qv::import
