/*
 * Answers whether a path may be written and which mode bits a new or replacing file gets, asking
 * the system afresh on each call.
 */
#include "shell/FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qv::shell {

bool mayWrite(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    // access() can pass for the superuser whatever the mode bits say, so the owner's write bit is
    // tested separately.
    return (info.st_mode & S_IWUSR) != 0 && ::access(path.c_str(), W_OK) == 0;
}

bool mayWriteIn(const std::filesystem::path& folder) {
    // The parent path of a bare file name is empty and means the current directory.
    const auto directory = folder.empty() ? std::filesystem::path(".") : folder;
    return mayWrite(directory) && ::access(directory.c_str(), W_OK | X_OK) == 0;
}

mode_t newFileMode() {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            // The field is octal: 0022 gives 0644, as does the preset mask when no such line is
            // found.
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

mode_t replacementMode(const std::filesystem::path& path) {
    struct stat existing {};
    return ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode();
}

} // namespace qv::shell
