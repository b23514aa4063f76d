/*
 * Reads the address out of Internet shortcut files and derives from a dropped shortcut's path the
 * category and description to file it under. Before parsing, readShortcut checks the kind, size
 * and readability of the file and returns the first obstacle as text in problem.
 */
#include "locations/ShortcutFile.h"

#include "shell/IniFile.h"
#include "shell/Text.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace qv::locations {

bool isShortcutFileName(std::string_view fileName) {
    return shell::toUpper(fileName).find(".URL") != std::string::npos;
}

std::string readShortcutAddress(const std::filesystem::path& file) {
    return readShortcut(file).address;
}

ShortcutContent readShortcut(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        // An existing folder sets no error code, so it gets the fixed text.
        return {{}, error ? error.message() : "not a file"};
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        return {{}, error.message()};
    }
    if (size > MaxShortcutBytes) {
        return {{}, "too large for an Internet shortcut (" + std::to_string(size / (1024 * 1024)) + " MB)"};
    }
    // The INI reader takes a file it cannot open for an empty one.
    if (std::ifstream probe(file, std::ios::binary); !probe) {
        return {{}, std::strerror(errno)};
    }
    return {shell::trimmed(shell::IniFile(file).read("InternetShortcut", "URL", "")), {}};
}

ShortcutPlacement placeDroppedShortcut(std::string_view fileName, std::string_view favoritesFolder) {
    constexpr char separator = std::filesystem::path::preferred_separator;
    std::string_view name = fileName;
    if (!favoritesFolder.empty() && name.starts_with(favoritesFolder)) {
        // The extra 1 takes the separator after the folder; the minimum covers a name equal to the
        // folder.
        name.remove_prefix(std::min(name.size(), favoritesFolder.size() + 1));
    }
    // A path from elsewhere starts at the root; its first folder stands where a drive would.
    while (name.starts_with(separator)) {
        name.remove_prefix(1);
    }
    ShortcutPlacement placement{"Internet Explorer", std::string(name)};
    // With the favorites folder "/fav", "/fav/News/a.url" gives "News" and "a.url", "/fav/a.url"
    // keeps the default category, and "/home/x/a.url" gives "home" and "x/a.url".
    if (const auto cut = name.find(separator); cut != std::string_view::npos) {
        placement.category = std::string(name.substr(0, cut));
        placement.description = std::string(name.substr(cut + 1));
    }
    return placement;
}

} // namespace qv::locations
