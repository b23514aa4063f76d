/*
 * Builds and orders the lists of favorites that the sources yield, and turns their raw bytes into
 * UTF-8 text.
 */
#include "import/FavoritesList.h"

#include "shell/Text.h"

#include <algorithm>

namespace qv::import {

void FavoritesList::add(std::vector<std::string> folders, std::string name, std::string address,
                        std::string originalFile, bool isShortcutFile) {
    FavoriteEntry entry;
    for (const auto& folder : folders) {
        entry.relativePath += folder;
        entry.relativePath += '/';
    }
    // The path is put together before the moves below empty the strings: {"News", "Tech"} and
    // "a.url" give "News/Tech/a.url".
    entry.relativePath += name;
    entry.folders = std::move(folders);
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
    // The comparison goes by bytes, so "Z" comes before "a"; favorites with equal paths keep the
    // order they were added in.
    std::stable_sort(entries.begin(), entries.end(), [](const FavoriteEntry& a, const FavoriteEntry& b) {
        return a.relativePath < b.relativePath;
    });
}

std::string describe(const FavoritesProblem& problem) {
    return problem.file + ": " + problem.text;
}

std::string textFrom(std::string bytes) {
    return shell::isValidUtf8(bytes) ? std::move(bytes) : shell::windows1252ToUtf8(bytes);
}

} // namespace qv::import
