/*
 * Turns the text entries of one INI section into validation limits. Each entry passes through
 * clamped(), which falls back to a default or forces the number into its range, so the casts to
 * std::size_t never see a negative value. Rejected entries gather in a list that
 * unreadableSettingsMessage() later makes into one message.
 */
#include "linkcheck/LinkTestSettings.h"

#include "shell/Text.h"

#include <algorithm>
#include <charconv>

namespace qv::linkcheck {
namespace {

constexpr const char* Section = "LinkTest";

// A blank or absent value is no mistake: the default holds without a word.
long clamped(const shell::IniFile& ini, const char* entry, long fallback, long low, long high,
             std::vector<std::string>* unreadable) {
    const auto text = shell::trimmed(ini.read(Section, entry));
    if (text.empty()) {
        return fallback;
    }
    // std::from_chars accepts a minus sign but no plus sign, so "+5" is read from the "5" on.
    const auto* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto* end = text.data() + text.size();
    long number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    // A whole number too big for long still counts as readable: twenty nines give the upper limit,
    // and the same with a minus sign the lower one. With other characters after the digits, the
    // entry is reported below instead.
    if (error == std::errc::result_out_of_range && stop == end) {
        return text.starts_with('-') ? low : high;
    }
    if (error != std::errc{} || stop != end) {
        if (unreadable != nullptr) {
            unreadable->push_back(std::string(entry) + "=" + text + " (the default " +
                                  std::to_string(fallback) + " is used)");
        }
        return fallback;
    }
    // A number outside the range is moved to the nearest limit without being reported: "Jobs=0"
    // gives 1 and "Jobs=1000" gives 256.
    return std::clamp(number, low, high);
}

} // namespace

ValidationOptions linkTestSettings(const shell::IniFile& quorvaIni, std::vector<std::string>* unreadable) {
    ValidationOptions options;
    options.test.connectTimeout =
        std::chrono::seconds(clamped(quorvaIni, "ConnectTimeout", 10, 1, 600, unreadable));
    options.test.totalTimeout =
        std::chrono::seconds(clamped(quorvaIni, "TotalTimeout", 30, 1, 3600, unreadable));
    options.maxParallel = static_cast<std::size_t>(clamped(quorvaIni, "Jobs", 64, 1, 256, unreadable));
    options.maxPerHost = static_cast<std::size_t>(clamped(quorvaIni, "PerHost", 4, 1, 64, unreadable));
    options.longestWait = std::chrono::seconds(clamped(quorvaIni, "LongestWait", 60, 0, 600, unreadable));
    options.retryPause = std::chrono::seconds(clamped(quorvaIni, "RetryPause", 2, 0, 60, unreadable));
    return options;
}

std::optional<shell::MessageBoxRequest>
unreadableSettingsMessage(const std::vector<std::string>& unreadable) {
    if (unreadable.empty()) {
        return std::nullopt;
    }
    std::string text = "These link test settings in section [LinkTest] of QUORVA.INI are not whole numbers:";
    for (const auto& entry : unreadable) {
        text += "\n" + entry;
    }
    return shell::MessageBoxRequest{.caption = "Link Test Settings", .text = text};
}

} // namespace qv::linkcheck
