#pragma once

#include "import/FavoritesList.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qv::import {

enum class FavoritesSourceKind { Folder, Firefox, Chromium };

// Where favorites can be read from: the Favorites folder of shortcut files, or a browser profile.
struct FavoritesSource {
    FavoritesSourceKind kind = FavoritesSourceKind::Folder;
    std::string name;           // as the list of sources shows it, "Firefox: default-release" say
    std::filesystem::path path; // the folder, or the profile's folder
};

inline constexpr const char* FavoritesFolderSource = "Favorites folder";

// The folders where the browsers keep the profiles of a user.
struct BrowserHomes {
    std::filesystem::path home;       // $HOME
    std::filesystem::path configHome; // $XDG_CONFIG_HOME, else $HOME/.config

    static BrowserHomes ofUser();
};

// The Favorites folder first, then every Firefox profile (from profiles.ini, and any other folder
// beside it with a places.sqlite), then every Chromium and Google Chrome profile with a Bookmarks
// file, named as the browser names them.
std::vector<FavoritesSource> findFavoritesSources(const std::filesystem::path& favoritesFolder,
                                                  const BrowserHomes& homes);

// The question asked before a source's favorites are copied: the Favorites folder's as it always
// was, a browser profile's naming the browser and the profile ("copy all of your Firefox bookmarks
// (profile default-esr)").
struct ImportQuestion {
    std::string caption;
    std::string text;
};
ImportQuestion importQuestion(const FavoritesSource& source);

// Reads the favorites of the source, sorted by their relative paths.
FavoritesList readFavorites(const FavoritesSource& source);

} // namespace qv::import
