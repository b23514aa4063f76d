/*
 * Imports favorites from a folder or a browser profile. chosenSource settles on one source from
 * the arguments, readFavorites collects its entries and problems, and FavoritesImport stores the
 * entries step by step. With --list-sources the known sources are printed and nothing is imported.
 * Problems met while reading do not stop the import, but they do show in the exit status.
 */
#include "cli/Subcommands.h"

#include "import/FavoritesImport.h"
#include "import/FavoritesSources.h"
#include "shell/ConfigPaths.h"
#include "shell/ProgramSettings.h"

#include <filesystem>

namespace qv::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* Usage =
    "import-favorites [FOLDER | --firefox PROFILE | --chromium PROFILE | --list-sources]";
constexpr const char* Command = "qv import-favorites: ";

// Loads the settings and searches again on each call, so the result is not kept between calls.
std::vector<import::FavoritesSource> sources() {
    const auto settings = shell::ProgramSettings::load(shell::IniFile(shell::quorvaIniPath()));
    return import::findFavoritesSources(settings.favorites, import::BrowserHomes::ofUser());
}

// A profile named by its folder, or by the name the list of sources shows after the browser's name.
std::optional<import::FavoritesSource> profileSource(import::FavoritesSourceKind kind,
                                                     const std::string& profile) {
    std::error_code error;
    // A folder is tried first, so a folder in the current directory wins over a listed profile of
    // the same name. The error_code form makes an unreadable path count as no folder instead of
    // throwing.
    if (fs::is_directory(profile, error)) {
        return import::FavoritesSource{kind, profile, profile};
    }
    for (auto& source : sources()) {
        // Listed names have the form "Firefox: default": the colon is at 7, and skipping two
        // characters leaves "default" from 9 on. The first ": " is used, so a profile name that
        // contains one itself stays whole. The npos test must come before the substr, and the kind
        // must match because two browsers can share a profile name.
        const auto colon = source.name.find(": ");
        if (source.kind == kind && colon != std::string::npos && source.name.substr(colon + 2) == profile) {
            return source;
        }
    }
    return std::nullopt;
}

// The source the arguments name; nothing (with the reason shown) when there is none.
std::optional<import::FavoritesSource> chosenSource(CliContext& context, const Arguments& arguments) {
    // runImportFavorites has already refused both options together, so the order of this list does
    // not decide anything.
    for (const auto& [option, kind] : {std::pair("firefox", import::FavoritesSourceKind::Firefox),
                                       std::pair("chromium", import::FavoritesSourceKind::Chromium)}) {
        if (const auto profile = arguments.option(option)) {
            auto source = profileSource(kind, *profile);
            if (!source) {
                context.err << Command << "no " << option << " profile \"" << *profile
                            << "\" (qv import-favorites --list-sources shows them)\n";
            }
            // Returned even when empty: a profile that is not found must not fall through to the
            // default source below.
            return source;
        }
    }
    if (arguments.positional().empty()) {
        return sources().front();
    }
    const auto& folder = arguments.positional().front();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        context.err << Command << "no folder \"" << folder << "\"\n";
        return std::nullopt;
    }
    return import::FavoritesSource{import::FavoritesSourceKind::Folder, import::FavoritesFolderSource,
                                   folder};
}

int listSources(CliContext& context) {
    for (const auto& source : sources()) {
        context.out << source.name << '\t' << import::textFrom(source.path.string()) << '\n';
    }
    return ExitSuccess;
}

} // namespace

int runImportFavorites(CliContext& context, const Arguments& arguments) {
    // Each way of naming a source counts as one, and so does each folder. A folder with --firefox
    // gives 2, as do two folders, and both are refused. Zero is allowed and takes the first source
    // found.
    const int choices = static_cast<int>(arguments.positional().size()) +
                        (arguments.option("firefox") ? 1 : 0) + (arguments.option("chromium") ? 1 : 0) +
                        (arguments.flag("list-sources") ? 1 : 0);
    if (choices > 1) {
        return usageError(context, Usage);
    }
    if (arguments.flag("list-sources")) {
        return listSources(context);
    }
    const auto source = chosenSource(context, arguments);
    if (!source) {
        return ExitFailure;
    }
    const auto favorites = import::readFavorites(*source);
    // Entries that could be read are still imported after these messages.
    for (const auto& problem : favorites.problems) {
        context.err << Command << import::describe(problem) << '\n';
    }
    import::FavoritesImport run(context.session, favorites.entries);
    // One call of addNext need not finish the work, so it is repeated until the run is finished. A
    // false result ends the loop early.
    bool stored = true;
    while (stored && !run.finished()) {
        stored = run.addNext(run.total(), std::chrono::seconds(1));
    }
    // Printed after a stopped run as well, so the user learns how many entries were added before
    // it.
    context.out << import::FavoritesImport::countText(run.added()) << '\n';
    return stored && favorites.problems.empty() ? ExitSuccess : ExitFailure;
}

} // namespace qv::cli
