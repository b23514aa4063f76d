#include "linkcheck/LinkTestSettings.h"

#include <algorithm>

namespace qv::linkcheck {
namespace {

constexpr const char* Section = "LinkTest";

long clamped(const shell::IniFile& ini, const char* entry, long fallback, long low, long high) {
    return std::clamp(ini.readNumber(Section, entry, fallback), low, high);
}

} // namespace

ValidationOptions linkTestSettings(const shell::IniFile& quorvaIni) {
    ValidationOptions options;
    options.test.connectTimeout = std::chrono::seconds(clamped(quorvaIni, "ConnectTimeout", 10, 1, 600));
    options.test.totalTimeout = std::chrono::seconds(clamped(quorvaIni, "TotalTimeout", 30, 1, 3600));
    options.maxParallel = static_cast<std::size_t>(clamped(quorvaIni, "Jobs", 64, 1, 256));
    options.maxPerHost = static_cast<std::size_t>(clamped(quorvaIni, "PerHost", 4, 1, 64));
    options.longestWait = std::chrono::seconds(clamped(quorvaIni, "LongestWait", 60, 0, 600));
    options.retryPause = std::chrono::seconds(clamped(quorvaIni, "RetryPause", 2, 0, 60));
    return options;
}

} // namespace qv::linkcheck
