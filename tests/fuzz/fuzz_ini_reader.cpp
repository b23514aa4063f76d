// The INI files (QUORVA.INI, POSITION.INI): any bytes read as a profile, every section and entry
// read back; a value written into the file must read back as written, and no section may go.
#include "shell/IniFile.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr std::string_view DirectoryPrefix = "qv-fuzz-ini-";

// libFuzzer ends without running exit handlers: the folders of ended runs are removed by the next.
void removeLeftovers(const std::filesystem::path& base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with(DirectoryPrefix)) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + DirectoryPrefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

const std::filesystem::path& iniPath() {
    static const std::filesystem::path path = [] {
        // Memory-backed when the system has it: every run writes the file several times.
        std::error_code error;
        const auto base = std::filesystem::is_directory("/dev/shm", error)
                              ? std::filesystem::path("/dev/shm")
                              : std::filesystem::temp_directory_path();
        auto directory = base / (std::string(DirectoryPrefix) + std::to_string(getpid()));
        removeLeftovers(base);
        std::filesystem::create_directories(directory);
        return directory / "QUORVA.INI";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::FILE* file = std::fopen(iniPath().c_str(), "wb");
        require(file != nullptr);
        require(std::fwrite(data, 1, size, file) == size);
        std::fclose(file);
    }
    const qv::shell::IniFile ini(iniPath());
    std::string everything;
    for (const auto& section : ini.sections()) {
        for (const auto& entry : ini.entries(section)) {
            everything += ini.read(section, entry, "?");
        }
    }
    const auto before = ini.sections();
    const std::string value = "Value " + std::to_string(size);
    if (!ini.write("Fuzz Section", "Fuzz Entry", value)) {
        require(ini.read("fuzz section", "FUZZ ENTRY") == value);
        const auto after = ini.sections();
        require(after.size() >= before.size());
    }
    (void)ini.removeEntry("Fuzz Section", "Fuzz Entry");
    return 0;
}
