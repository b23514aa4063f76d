#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::locations {

// Internet shortcut files (".url"): an INI file whose section "InternetShortcut" names the address.
bool isShortcutFileName(std::string_view fileName);
// The address of the shortcut; empty when the file has none or cannot be read.
std::string readShortcutAddress(const std::filesystem::path& file);

// A shortcut names one address in a few lines; a larger file is no shortcut and is not read.
inline constexpr std::uintmax_t MaxShortcutBytes = 1024 * 1024;

struct ShortcutContent {
    std::string address; // empty when the file has none
    // Why the file could not be read ("" when it could).
    std::string problem;
};
ShortcutContent readShortcut(const std::filesystem::path& file);

// Where a shortcut dropped on the locations list is filed: under the first folder below the
// favorites folder, described by the rest of its name; directly in the favorites folder under
// "Internet Explorer"; from elsewhere its whole path is split at the first separator.
struct ShortcutPlacement {
    std::string category;
    std::string description;
};
ShortcutPlacement placeDroppedShortcut(std::string_view fileName, std::string_view favoritesFolder);

} // namespace qv::locations
