/*
 * Finds the places favorites can be imported from, words the question for a chosen one and passes
 * it to the reader for its kind. The search goes through fixed folders below the user's homes and
 * gathers what it finds in one list that drops repeated folders, so the order of the search
 * decides which name a profile keeps. Browser sources are named "BROWSER: PROFILE", and the
 * question takes that name apart again, so both sides must agree on the ": " between them.
 */
#include "import/FavoritesSources.h"

#include "import/ChromiumBookmarks.h"
#include "import/FavoritesFolderWalk.h"
#include "import/FirefoxBookmarks.h"
#include "shell/ConfigPaths.h"
#include "shell/IniFile.h"
#include "shell/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace qv::import {
namespace {

namespace fs = std::filesystem;

// A larger "Local State" is not parsed; its profiles then go by their folder names.
constexpr std::uintmax_t MaxLocalStateBytes = 16 * 1024 * 1024;

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::vector<fs::path> subfolders(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    // A folder that cannot be opened yields no items, and a failed step ends the loop with what
    // was found so far. A failed is_directory only skips its item, since increment sets the error
    // anew.
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        if (item->is_directory(error)) {
            found.push_back(item->path());
        }
    }
    // Directory order is unspecified; sorting keeps the list of sources the same from run to run.
    std::sort(found.begin(), found.end());
    return found;
}

// Keeps each profile folder once, however many ways lead to it.
class SourceList final {
public:
    void add(FavoritesSourceKind kind, std::string name, const fs::path& path) {
        std::error_code error;
        // Symbolic links are resolved for the comparison only: the source keeps the path it was
        // found by. When resolving fails, the path as given is compared. The first name added for
        // a folder wins.
        const auto canonical = fs::weakly_canonical(path, error);
        if (m_seen.insert(error ? path : canonical).second) {
            m_sources.push_back({kind, std::move(name), path});
        }
    }
    std::vector<FavoritesSource> take() { return std::move(m_sources); }

private:
    std::set<fs::path> m_seen;
    std::vector<FavoritesSource> m_sources;
};

void addFirefoxProfiles(const fs::path& root, SourceList& sources) {
    const shell::IniFile profiles(root / "profiles.ini");
    for (const auto& section : profiles.sections()) {
        if (!shell::toLower(section).starts_with("profile")) {
            continue;
        }
        const auto path = profiles.read(section, "Path");
        if (path.empty()) {
            continue;
        }
        // Without "IsRelative" the form of the path decides: "Profiles/abc" is taken below the
        // root, "/data/abc" as it stands.
        const long relative =
            profiles.readNumber(section, "IsRelative", fs::path(path).is_relative() ? 1 : 0);
        const fs::path folder = relative != 0 ? root / path : fs::path(path);
        if (isFile(folder / "places.sqlite")) {
            sources.add(FavoritesSourceKind::Firefox, "Firefox: " + profiles.read(section, "Name", path),
                        folder);
        }
    }
    // Runs after profiles.ini, so that a profile listed there keeps its name from that file and
    // only the others are named by their folder.
    for (const auto& folder : subfolders(root)) {
        if (isFile(folder / "places.sqlite")) {
            sources.add(FavoritesSourceKind::Firefox, "Firefox: " + textFrom(folder.filename().string()),
                        folder);
        }
    }
}

// The profile names the browser shows, from "profile" > "info_cache" of its "Local State" file.
std::map<std::string, std::string> chromiumProfileNames(const fs::path& root) {
    std::map<std::string, std::string> names;
    const auto file = root / "Local State";
    std::error_code error;
    // A failed file_size returns the largest possible value, so it ends here too.
    if (!isFile(file) || fs::file_size(file, error) > MaxLocalStateBytes) {
        return names;
    }
    std::ifstream in(file, std::ios::binary);
    // With exceptions off, broken JSON gives a discarded value, which is no object and so leaves
    // the names empty.
    const auto state = nlohmann::json::parse(in, nullptr, false);
    if (!state.is_object() || !state.contains("profile") || !state["profile"].is_object()) {
        return names;
    }
    const auto& profile = state["profile"];
    if (!profile.contains("info_cache") || !profile["info_cache"].is_object()) {
        return names;
    }
    // The keys are folder names: "Default": {"name": "Work"} maps "Default" to "Work". An entry
    // without a text name is passed over.
    for (const auto& [folder, info] : profile["info_cache"].items()) {
        if (info.is_object() && info.contains("name") && info["name"].is_string()) {
            names[folder] = info["name"].get<std::string>();
        }
    }
    return names;
}

void addChromiumProfiles(const fs::path& root, const std::string& browser, SourceList& sources) {
    const auto names = chromiumProfileNames(root);
    for (const auto& folder : subfolders(root)) {
        if (!isFile(folder / "Bookmarks")) {
            continue;
        }
        // Converted to UTF-8 before the lookup, because the names from the JSON file are UTF-8 as
        // well.
        const auto name = textFrom(folder.filename().string());
        const auto shown = names.find(name);
        sources.add(FavoritesSourceKind::Chromium,
                    browser + ": " + (shown != names.end() ? shown->second : name), folder);
    }
}

} // namespace

ImportQuestion importQuestion(const FavoritesSource& source) {
    constexpr const char* Proceed = " in the Quorvane database.  Do you wish to proceed?";
    if (source.kind == FavoritesSourceKind::Folder) {
        return {"Import from IE",
                std::string("This process will copy all of your Microsoft Internet Explorer bookmarks") +
                    Proceed};
    }
    // Only the first ": " splits: "Firefox: Work: mail" gives the browser "Firefox" and the
    // profile "Work: mail". Without one, the whole name is the browser and no profile is
    // mentioned.
    const auto colon = source.name.find(": ");
    const std::string browser = colon == std::string::npos ? source.name : source.name.substr(0, colon);
    const std::string profile = colon == std::string::npos ? std::string() : source.name.substr(colon + 2);
    std::string text = "This process will copy all of your " + browser + " bookmarks";
    if (!profile.empty()) {
        text += " (profile " + profile + ")";
    }
    return {"Import from " + browser, text + Proceed};
}

BrowserHomes BrowserHomes::ofUser() {
    return {shell::homeDirectory(), shell::userConfigHome()};
}

std::vector<FavoritesSource> findFavoritesSources(const fs::path& favoritesFolder,
                                                  const BrowserHomes& homes) {
    SourceList sources;
    // Added without a check that it exists, so it always heads the list.
    sources.add(FavoritesSourceKind::Folder, FavoritesFolderSource, favoritesFolder);
    // A profile reached from two of these roots, through a symbolic link say, is listed once, as
    // found under the earlier root.
    for (const auto& root : {homes.configHome / "mozilla" / "firefox", homes.home / ".mozilla" / "firefox",
                             homes.home / "snap" / "firefox" / "common" / ".mozilla" / "firefox",
                             homes.home / ".var" / "app" / "org.mozilla.firefox" / ".mozilla" / "firefox"}) {
        addFirefoxProfiles(root, sources);
    }
    addChromiumProfiles(homes.configHome / "chromium", "Chromium", sources);
    addChromiumProfiles(homes.configHome / "google-chrome", "Google Chrome", sources);
    return sources.take();
}

FavoritesList readFavorites(const FavoritesSource& source) {
    switch (source.kind) {
    case FavoritesSourceKind::Firefox:
        return readFirefoxBookmarks(source.path);
    case FavoritesSourceKind::Chromium:
        return readChromiumBookmarks(source.path);
    // Leaves the switch for the walk below, so that every path through the function returns a
    // list.
    case FavoritesSourceKind::Folder:
        break;
    }
    return walkFavoritesFolder(source.path);
}

} // namespace qv::import
