#pragma once

#include "shell/IniFile.h"

#include <filesystem>
#include <string>

namespace qv::shell {

// The program-wide entries of section "Settings" of QUORVA.INI, read once at start-up. The program
// never writes them; the user edits the file.
struct ProgramSettings {
    static constexpr const char* section = "Settings";
    static constexpr const char* defaultHomePage = "https://quorvane.example/";
    static constexpr const char* defaultSupportAddress = "support@quorvane.example";

    long bodyInFrame = 0;                               // "BodyInFrame"; blank or absent is 0
    std::string homePage = defaultHomePage;             // "HomePage"
    std::string supportAddress = defaultSupportAddress; // "SupportAddress"
    std::filesystem::path favorites;                    // "Favorites"; else $HOME/Favorites

    // Reads the entries from `quorvaIni`; a blank or absent entry takes its default.
    static ProgramSettings load(const IniFile& quorvaIni);
};

} // namespace qv::shell
