/*
 * Reads just the header of a data file and lets the format probe judge it.
 */
#include "store/DataFileFormat.h"

#include "store/Sqlite.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qv::store {

tps::FileFormat formatOfDataFile(const std::filesystem::path& path, std::string_view ownerPassword) {
    const auto start = readFileStart(path.string(), tps::HeaderSize);
    // A file that cannot be read or is shorter than a header counts as Other.
    if (!start || start->size() < tps::HeaderSize) {
        return tps::FileFormat::Other;
    }
    std::array<std::uint8_t, tps::HeaderSize> header{};
    std::memcpy(header.data(), start->data(), header.size());
    return tps::probeFormat(header, ownerPassword);
}

} // namespace qv::store
