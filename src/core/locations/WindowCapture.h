#pragma once

#include "platform/WindowTextSource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::locations {

// A text found inside a desktop window that looks like an address, offered as a new location.
struct CaptureCandidate {
    std::string text;     // the text as found, cut to 255 characters for the list
    std::string title;    // the title of the top-level window it was found in
    std::string location; // the address inside the text, for the new location
};

// The application frame's title: the program does not look into its own frame.
inline constexpr std::string_view FrameTitle = "Quorvane Pro";
inline constexpr std::size_t WindowTitleWidth = 254;
inline constexpr std::size_t CandidateTextWidth = 255;

// Reads every top-level window with a title, except `ownWindows` and the frame, and keeps the texts
// inside them that contain "http", "ftp" or "www" (letter case counts): one candidate per distinct
// text, in ascending order of the text. A text found again keeps the title of the window it was
// seen in first, unless that title was the text itself.
std::vector<CaptureCandidate> captureCandidates(platform::WindowTextSource& source,
                                                std::span<const std::uint64_t> ownWindows = {});

// The address inside a text: from its first "http", "ftp" or "www" up to the first blank; the whole
// text when it holds none.
std::string addressInText(std::string_view text);

// The description a window's title gives a new location: the title without the name of the browser
// that the browser adds to it (" - Chromium", " — Mozilla Firefox"); other titles stay whole.
std::string descriptionFromTitle(std::string_view title);

// A window's text as the capture keeps it: read as Windows-1252 when it is not UTF-8, then cut to
// `width` characters.
std::string windowText(std::string_view raw, std::size_t width);

} // namespace qv::locations
