#pragma once

#include "import/FavoritesList.h"

#include <filesystem>

namespace qv::import {

// The bookmarks of a Chromium or Google Chrome profile (its "Bookmarks" file, JSON), each under the
// folders it lies in, the top folders ("Bookmarks bar", "Other bookmarks", "Mobile bookmarks") named
// as the file names them. The file is read as a stream, so its size costs no memory; a file that
// breaks off or is no JSON is reported, and the bookmarks read before the break still count.
FavoritesList readChromiumBookmarks(const std::filesystem::path& profile);

} // namespace qv::import
