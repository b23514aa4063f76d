/*
 * Picks the data folder from the command line or the environment and gets it ready for use.
 * readDataFolderArguments runs first and only decides on a path; prepareDataFolder then looks at
 * the disk and may create folders. The isDataHome flag carries the permission to create from the
 * first step to the second. Failures come back as message text for the caller to show.
 */
#include "shell/DataFolder.h"

#include "shell/ConfigPaths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace qv::shell {
namespace {

constexpr std::string_view DataOption = "--data";
constexpr std::string_view DataHomeOption = "--data-home";

std::filesystem::path absoluteFolder(const std::string& name) {
    std::error_code ignored;
    auto absolute = std::filesystem::absolute(name, ignored);
    // If the current directory cannot be determined, the name is kept as given instead of
    // throwing. Normalizing works on the text alone: "a/../b" becomes "b" without a look at the
    // disk or at symbolic links.
    return (absolute.empty() ? std::filesystem::path(name) : absolute).lexically_normal();
}

DataFolder environmentFolder() {
    const char* named = std::getenv("QUORVANE_DATA");
    if (named == nullptr || *named == '\0') {
        return {};
    }
    return {.directory = absoluteFolder(named)};
}

// mkdir of each missing folder down to `folder`, so that each new one gets mode 0700.
std::optional<std::string> makeFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    // The walk goes from the deepest folder upward, so the list is used in reverse below to make
    // parents before their children. Folders that exist already keep their mode.
    for (auto at = folder; !at.empty() && !std::filesystem::exists(at, error); at = at.parent_path()) {
        missing.push_back(at);
        // The root is its own parent, so without this stop the walk would not end there.
        if (at == at.parent_path()) {
            break;
        }
    }
    for (auto next = missing.rbegin(); next != missing.rend(); ++next) {
        // A folder that has appeared since the check is accepted.
        if (::mkdir(next->c_str(), 0700) != 0 && errno != EEXIST) {
            return "Could not create the data folder " + folder.string() + ": " + std::strerror(errno) + ".";
        }
    }
    return std::nullopt;
}

} // namespace

DataFolderArguments readDataFolderArguments(std::span<const std::string> words) {
    DataFolderArguments read;
    std::optional<DataFolder> named;
    // Reading stops at the first word that is not a data option, and `consumed` tells the caller
    // where its own words begin: "--data", "x", "list" gives 2.
    while (read.consumed < words.size()) {
        const std::string& word = words[read.consumed];
        std::optional<DataFolder> folder;
        if (word == DataHomeOption) {
            folder = DataFolder{.directory = dataHomeDirectory(), .isDataHome = true};
            read.consumed += 1;
        } else if (word == DataOption) {
            if (read.consumed + 1 >= words.size() || words[read.consumed + 1].empty()) {
                read.error = "--data needs the name of a folder";
                return read;
            }
            folder = DataFolder{.directory = absoluteFolder(words[read.consumed + 1])};
            read.consumed += 2;
        } else if (word.starts_with(std::string(DataOption) + "=")) {
            const auto name = word.substr(DataOption.size() + 1);
            if (name.empty()) {
                read.error = "--data needs the name of a folder";
                return read;
            }
            folder = DataFolder{.directory = absoluteFolder(name)};
            read.consumed += 1;
        } else {
            break;
        }
        // Any second data option is an error, even one that repeats the same folder, so the order
        // of options never decides which one wins.
        if (named) {
            read.error = "the data folder is named twice (--data, --data-home)";
            return read;
        }
        named = folder;
    }
    // The environment counts only when no option named a folder.
    read.folder = named ? *named : environmentFolder();
    return read;
}

std::optional<std::string> prepareDataFolder(const DataFolder& folder) {
    std::error_code error;
    const auto status = std::filesystem::status(folder.directory, error);
    // The status follows symbolic links, so a link to a folder is accepted.
    if (std::filesystem::is_directory(status)) {
        return std::nullopt;
    }
    if (std::filesystem::exists(status)) {
        return "The data folder " + folder.directory.string() + " is not a folder.";
    }
    // A missing folder that the user named is reported and not created, so a mistyped name does
    // not start an empty set of data.
    if (!folder.isDataHome) {
        return "The data folder " + folder.directory.string() + " does not exist.";
    }
    return makeFolders(folder.directory);
}

} // namespace qv::shell
