#pragma once

#include "tps/FormatProbe.h"

#include <filesystem>
#include <string_view>

namespace qv::store {

// The format of a file in the data folder, told by its first bytes. They are read through SQLite's
// own file layer (readFileStart): the file may be a data file that connections of this process hold
// locks on, and closing any other descriptor of it would drop those locks.
tps::FileFormat formatOfDataFile(const std::filesystem::path& path, std::string_view ownerPassword);

} // namespace qv::store
