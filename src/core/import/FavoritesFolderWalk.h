#pragma once

#include "import/FavoritesList.h"

#include <filesystem>

namespace qv::import {

// Every file below `folder`, depth first: each file with its folders, and the address of each
// Internet shortcut (".url") among them. Links to folders are followed once; one that leads to a
// folder already read (a loop back into the tree, say) is not. A folder that does not exist yields
// nothing; one that cannot be read, and a shortcut that cannot be read, are reported.
FavoritesList walkFavoritesFolder(const std::filesystem::path& folder);

} // namespace qv::import
