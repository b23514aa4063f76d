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

// The location added for a favorite: its address; the file name without ".url" (or the bookmark's
// title) as the description; the relative path as the site information; the file it came from.
store::LocationsRecord favoriteLocation(const FavoriteEntry& entry);

} // namespace qv::import
