#pragma once

#include "import/FavoritesList.h"

#include <filesystem>

namespace qv::import {

// The bookmarks of a Firefox profile (its places.sqlite), each under the folders it lies in, the top
// folders named as Firefox shows them ("Bookmarks Toolbar"). Firefox keeps the file locked while it
// runs, so the file and its write-ahead log are copied into a private temporary folder and the copy
// is read; the profile itself is never opened for writing. Tags and saved queries ("place:") are no
// bookmarks of their own and are left out. A file that cannot be read is reported; what could be
// read before a damaged part still counts.
FavoritesList readFirefoxBookmarks(const std::filesystem::path& profile);

} // namespace qv::import
