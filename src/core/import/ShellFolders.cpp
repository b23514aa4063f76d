/*
 * Builds the list of the user's folders in three layers: the default names under the home folder,
 * then what user-dirs.dirs says, then the Favorites folder. Entries of the file replace a default
 * of the same name or are added behind. A file that is missing or cannot be read yields no lines,
 * so the defaults stand.
 */
#include "import/ShellFolders.h"

#include "import/FavoritesList.h"

#include "shell/Text.h"

#include <fstream>

namespace qv::import {
namespace {

struct DefaultFolder {
    const char* name;
    const char* folder;
};

// The folders xdg-user-dirs sets up when the file names none.
constexpr DefaultFolder Defaults[] = {{"XDG_DESKTOP_DIR", "Desktop"},     {"XDG_DOWNLOAD_DIR", "Downloads"},
                                      {"XDG_TEMPLATES_DIR", "Templates"}, {"XDG_PUBLICSHARE_DIR", "Public"},
                                      {"XDG_DOCUMENTS_DIR", "Documents"}, {"XDG_MUSIC_DIR", "Music"},
                                      {"XDG_PICTURES_DIR", "Pictures"},   {"XDG_VIDEOS_DIR", "Videos"}};

// A value as the file writes it: in double quotes, "$HOME" standing for the home folder.
std::string folderOf(std::string_view value, const std::string& home) {
    value = shell::trimLeft(shell::trimRight(value));
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    // With the home folder "/home/me", "$HOME/Music" becomes "/home/me/Music"; the 5 is the length
    // of "$HOME".
    return value.starts_with("$HOME") ? home + std::string(value.substr(5)) : std::string(value);
}

} // namespace

ShellFolders readShellFolders(const std::filesystem::path& home, const std::filesystem::path& configHome,
                              const std::filesystem::path& favoritesFolder) {
    ShellFolders result;
    const auto file = configHome / "user-dirs.dirs";
    result.source = textFrom(file.string());
    const auto homeText = textFrom(home.string());
    for (const auto& entry : Defaults) {
        result.folders.push_back({entry.name, homeText + "/" + entry.folder});
    }
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // getline() splits at LF only, so a CRLF file leaves a CR behind.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto trimmed = shell::trimmed(line);
        const auto equals = trimmed.find('=');
        if (trimmed.starts_with('#') || equals == std::string::npos) {
            continue;
        }
        const auto name = shell::trimmed(trimmed.substr(0, equals));
        auto folder = textFrom(folderOf(std::string_view(trimmed).substr(equals + 1), homeText));
        bool known = false;
        // A known name keeps its place in the list and only its path changes. Names added from the
        // file are searched too, so when a name is repeated the last line wins.
        for (auto& shown : result.folders) {
            if (shown.name == name) {
                shown.path = folder;
                known = true;
            }
        }
        if (!known) {
            result.folders.push_back({name, std::move(folder)});
        }
    }
    // Added after the file is read, so that no line in it can replace this path and the entry
    // stays last.
    result.folders.push_back({"Favorites", textFrom(favoritesFolder.string())});
    return result;
}

} // namespace qv::import
