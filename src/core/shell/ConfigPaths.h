#pragma once

#include <filesystem>

namespace qv::shell {

// The user's configuration base directory: $XDG_CONFIG_HOME when it is absolute, else $HOME/.config.
std::filesystem::path userConfigHome();

// The user's configuration directory of the program: $XDG_CONFIG_HOME/quorvane, else
// $HOME/.config/quorvane. It is not created here; the first write of an INI file in it creates it.
std::filesystem::path configDirectory();

// The user's data base directory: $XDG_DATA_HOME when it is absolute, else $HOME/.local/share.
std::filesystem::path userDataHome();

// The data folder of a program started from the desktop: $XDG_DATA_HOME/quorvane, else
// $HOME/.local/share/quorvane.
std::filesystem::path dataHomeDirectory();

// The user's home directory: $HOME, else the password database's entry.
std::filesystem::path homeDirectory();

// QUORVA.INI, the program's own settings and remembered window choices.
std::filesystem::path quorvaIniPath();

// WIN.INI, the stand-in for the system's default profile file (options of older versions).
std::filesystem::path winIniPath();

} // namespace qv::shell
