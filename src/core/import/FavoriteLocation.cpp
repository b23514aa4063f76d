#include "import/FavoriteLocation.h"

#include "import/TextSearch.h"
#include "locations/KeywordDefault.h"
#include "shell/Text.h"
#include "store/CategoryName.h"

#include <cctype>
#include <string_view>

namespace qv::import {
namespace {

constexpr std::size_t JoinBelowWidth = 15;
constexpr std::size_t CategoryWidth = 50;
// As the import of a bookmark file cuts its folder names, and files a link under a folder without
// a name.
constexpr std::size_t BookmarkCategoryWidth = 30;
constexpr std::string_view UnnamedFolderCategory = "New";

// The file name up to ".url" in any letter case. Only ASCII letters lower-case to "u", "r" and "l",
// so comparing the bytes is enough.
std::string withoutShortcutExtension(const std::string& name) {
    constexpr std::string_view extension = ".url";
    // Stops at the first match, not the last: "a.url.url" becomes "a". Adding on the left side of
    // the comparison keeps names shorter than the extension from underflowing.
    for (std::size_t at = 0; at + extension.size() <= name.size(); ++at) {
        std::size_t matched = 0;
        while (matched < extension.size() &&
               std::tolower(static_cast<unsigned char>(name[at + matched])) == extension[matched]) {
            ++matched;
        }
        if (matched == extension.size()) {
            return name.substr(0, at);
        }
    }
    return name;
}

} // namespace

std::string favoriteCategory(const std::vector<std::string>& folders) {
    std::string category = TopFolderCategory;
    for (const auto& folderName : folders) {
        const std::string folder = store::oneLineCategoryName(folderName);
        if (shell::trimRight(folder).empty()) {
            continue; // an untitled browser folder names nothing
        }
        if (category == TopFolderCategory) {
            category = shell::cutToWidth(shell::trimRight(folder), CategoryWidth);
        } else if (shell::characterCount(shell::trimRight(category)) < JoinBelowWidth) {
            category =
                shell::cutToWidth(std::string(shell::trimRight(category)) + ": " + folder, CategoryWidth);
        }
    }
    return category;
}

std::string bookmarkCategory(const FolderRef& folder) {
    const auto oneLine = folder ? store::oneLineCategoryName(folder->name) : std::string();
    const auto name = trimLeftWhitespace(oneLine);
    return shell::trimRight(name).empty() ? std::string(UnnamedFolderCategory)
                                          : shell::cutToWidth(name, BookmarkCategoryWidth);
}

store::LocationsRecord favoriteLocation(const FavoriteEntry& entry) {
    store::LocationsRecord record;
    record.Location = entry.address;
    record.Description = entry.isShortcutFile ? withoutShortcutExtension(entry.name) : entry.name;
    record.SiteInfo = entry.relativePath;
    record.OriginalFilename = entry.originalFile;
    record.Category =
        entry.isShortcutFile ? favoriteCategory(entry.folders()) : bookmarkCategory(entry.folder);
    // As every other way in gives it; the shortcuts themselves name none.
    record.Keyword = locations::defaultKeyword(entry.address);
    return record;
}

} // namespace qv::import
