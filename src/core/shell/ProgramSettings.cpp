/*
 * Builds the settings from one INI section. The struct's own defaults stand unless the file gives
 * a non-empty text.
 */
#include "shell/ProgramSettings.h"

#include "shell/ConfigPaths.h"

namespace qv::shell {

ProgramSettings ProgramSettings::load(const IniFile& quorvaIni) {
    ProgramSettings settings;
    settings.bodyInFrame = quorvaIni.readNumber(section, "BodyInFrame", 0);
    if (auto homePage = quorvaIni.read(section, "HomePage"); !homePage.empty()) {
        settings.homePage = std::move(homePage);
    }
    if (auto support = quorvaIni.read(section, "SupportAddress"); !support.empty()) {
        settings.supportAddress = std::move(support);
    }
    const auto favorites = quorvaIni.read(section, "Favorites");
    // This default depends on the user's home directory, so it is worked out here and not in the
    // struct.
    settings.favorites = favorites.empty() ? homeDirectory() / "Favorites" : std::filesystem::path(favorites);
    return settings;
}

} // namespace qv::shell
