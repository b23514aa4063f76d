/*
 * Works out the user's base directories from the environment and appends the program's folder and
 * INI file names to them. Each call reads the environment again, and nothing is created or checked
 * on disk.
 */
#include "shell/ConfigPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qv::shell {
namespace {

std::filesystem::path environmentPath(const char* name) {
    // An unset variable and an empty one both give an empty path, so callers need just one test.
    const char* value = std::getenv(name);
    return value == nullptr ? std::filesystem::path{} : std::filesystem::path(value);
}

} // namespace

std::filesystem::path homeDirectory() {
    if (auto home = environmentPath("HOME"); !home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A result of 0 with `found` still null means that the user has no entry. pw_dir points into
    // `buffer`, so it is copied into the returned path before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return std::filesystem::current_path();
}

std::filesystem::path userConfigHome() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
    if (auto config = environmentPath("XDG_CONFIG_HOME"); config.is_absolute()) {
        return config;
    }
    return homeDirectory() / ".config";
}

std::filesystem::path userDataHome() {
    if (auto data = environmentPath("XDG_DATA_HOME"); data.is_absolute()) {
        return data;
    }
    return homeDirectory() / ".local" / "share";
}

std::filesystem::path dataHomeDirectory() {
    return userDataHome() / "quorvane";
}

std::filesystem::path configDirectory() {
    return userConfigHome() / "quorvane";
}

std::filesystem::path quorvaIniPath() {
    return configDirectory() / "QUORVA.INI";
}

std::filesystem::path winIniPath() {
    return configDirectory() / "WIN.INI";
}

} // namespace qv::shell
