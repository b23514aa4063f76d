#pragma once

#include "import/FavoritesList.h"
#include "store/Records.h"

#include <string>
#include <vector>

namespace qv::import {

// A favorite directly in the top folder of its source is filed under this category.
inline constexpr const char* TopFolderCategory = "Internet Explorer";

// The category of a favorite from its folders: the first folder names it; each further folder adds
// ": " and its name while the category is shorter than 15 characters (cut to 50 in all); below a
// longer one the folders change nothing.
std::string favoriteCategory(const std::vector<std::string>& folders);

// The category of a browser's bookmark: the one importing the browser's own bookmark file would give
// it, the name of its innermost folder cut to 30 characters (the top folder's shown name, "Bookmarks
// Toolbar" say, for a bookmark directly in it); "New" when that folder has no name.
std::string bookmarkCategory(const FolderRef& folder);

// The location added for a favorite: its address; the file name without ".url" (or the bookmark's
// title) as the description; the relative path as the site information; the file it came from. A
// file of the Favorites folder gets the category of its folders, a browser's bookmark that of its
// innermost folder.
store::LocationsRecord favoriteLocation(const FavoriteEntry& entry);

} // namespace qv::import
