/*
 * Collects address-like texts from the desktop's windows and turns them into rows for new
 * locations. captureCandidates asks the source for its windows first and then for the texts inside
 * each, passes titles and texts through windowText, and merges equal texts in a map. The same mark
 * search decides whether a text is kept and where addressInText starts its cut, so a kept text
 * yields an address that begins with a mark.
 */
#include "locations/WindowCapture.h"

#include "shell/Text.h"
#include "store/Records.h"

#include <algorithm>
#include <array>
#include <map>

namespace qv::locations {
namespace {

constexpr std::array<std::string_view, 3> AddressMarks = {"http", "ftp", "www"};
// Taken from the record's own field, so that a captured address is cut to the width the store
// declares for it.
constexpr std::size_t LocationWidth = decltype(store::LocationsRecord::Location)::width;

std::size_t firstAddressMark(std::string_view text) {
    std::size_t first = std::string_view::npos;
    for (const auto mark : AddressMarks) {
        first = std::min(first, text.find(mark));
    }
    return first;
}

// Compares plain characters and so depends on no locale; the bytes of a multi-byte UTF-8 character
// never match.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isOwnWindow(const platform::DesktopWindow& window, const std::string& title,
                 std::span<const std::uint64_t> ownWindows) {
    return title == FrameTitle ||
           std::find(ownWindows.begin(), ownWindows.end(), window.handle) != ownWindows.end();
}

// Candidates keyed by the whole text, so that two long texts alike in their first 255 characters
// stay two rows.
void addCandidate(std::map<std::string, CaptureCandidate>& found, std::string text,
                  const std::string& title) {
    auto [entry, added] = found.try_emplace(text);
    auto& candidate = entry->second;
    if (added) {
        candidate.text = shell::cutToWidth(text, CandidateTextWidth);
        candidate.title = title;
        candidate.location = addressInText(text);
    } else if (candidate.title == candidate.text) {
        // The earlier title was only the text itself and says nothing new, so a later window's
        // title replaces it.
        candidate.title = title;
    }
}

// The names browsers end their window titles with, after a dash of some width.
constexpr std::array<std::string_view, 13> BrowserNames = {"Mozilla Firefox",
                                                           "Mozilla Firefox Private Browsing",
                                                           "Firefox",
                                                           "Firefox Developer Edition",
                                                           "Chromium",
                                                           "Google Chrome",
                                                           "Brave",
                                                           "Vivaldi",
                                                           "Opera",
                                                           "Microsoft Edge",
                                                           "Microsoft\u200B Edge",
                                                           "Falkon",
                                                           "Konqueror"};
constexpr std::array<std::string_view, 3> TitleDashes = {" - ", " \u2014 ", " \u2013 "};

} // namespace

std::string descriptionFromTitle(std::string_view title) {
    const std::string whole = shell::trimmedRight(title);
    for (const auto name : BrowserNames) {
        for (const auto dash : TitleDashes) {
            const std::string suffix = std::string(dash) + std::string(name);
            // The strict ">" keeps a title that is nothing but the suffix whole, so that the
            // description does not become empty. The dash is part of the suffix: "News - Firefox"
            // gives "News", while "About Firefox" stays as it is.
            if (whole.size() > suffix.size() && whole.ends_with(suffix)) {
                return whole.substr(0, whole.size() - suffix.size());
            }
        }
    }
    return whole;
}

std::string windowText(std::string_view raw, std::size_t width) {
    if (shell::isValidUtf8(raw)) {
        return shell::cutToWidth(raw, width);
    }
    return shell::cutToWidth(shell::windows1252ToUtf8(raw), width);
}

std::string addressInText(std::string_view text) {
    const auto start = firstAddressMark(text);
    if (start == std::string_view::npos) {
        return shell::cutToWidth(text, LocationWidth);
    }
    const auto end = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), isBlank);
    const auto address = text.substr(start, static_cast<std::size_t>(end - text.begin()) - start);
    return shell::cutToWidth(address, LocationWidth);
}

std::vector<CaptureCandidate> captureCandidates(platform::WindowTextSource& source,
                                                std::span<const std::uint64_t> ownWindows) {
    std::map<std::string, CaptureCandidate> found;
    for (const auto& window : source.topLevelWindows()) {
        const auto title = windowText(window.title, WindowTitleWidth);
        if (title.empty() || isOwnWindow(window, title, ownWindows)) {
            continue;
        }
        for (const auto& raw : source.childTexts(window)) {
            // The cut comes before the search and the map, so a mark beyond LocationWidth is not
            // found, and texts that differ only after it become one candidate.
            auto text = windowText(raw, LocationWidth);
            if (firstAddressMark(text) != std::string::npos) {
                addCandidate(found, std::move(text), title);
            }
        }
    }
    std::vector<CaptureCandidate> candidates;
    candidates.reserve(found.size());
    // The map's order gives the ascending order of the result; only the values are moved out, the
    // keys stay intact.
    for (auto& [text, candidate] : found) {
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

} // namespace qv::locations
