#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::import {

// The user's special folders as the favorites windows show them: the entries of
// user-dirs.dirs (XDG_DESKTOP_DIR and the rest, their defaults where the file has none), and the
// Favorites folder.
struct ShellFolder {
    std::string name; // "XDG_DOWNLOAD_DIR", "Favorites"
    std::string path;
};

struct ShellFolders {
    std::string source; // the file the folders come from
    std::vector<ShellFolder> folders;
};

ShellFolders readShellFolders(const std::filesystem::path& home, const std::filesystem::path& configHome,
                              const std::filesystem::path& favoritesFolder);

} // namespace qv::import
