#pragma once

#include "shell/Clock.h"
#include "store/Session.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qv::import {

struct ClipboardImportHooks {
    // After each location added, with the count so far and the location.
    std::function<void(long added, const std::string& location)> added;
    // Asked before each link.
    std::function<bool()> cancelRequested;
};

// Adds the links of copied text as locations: the category of a heading before a link (added when
// it is missing) or "Clipboard", the keyword from the address, and for a link without a description
// "Added from clipboard" with the date, the time and the address. Locations already stored, in any
// letter case, are passed over silently.
class ClipboardImport final {
public:
    static constexpr const char* ProcedureName = "MonitorClipboard";
    // A longer text is scanned up to here: a copied bookmark page fits many times over.
    static constexpr std::size_t ScanLimit = 1024 * 1024;

    // `added` counts on from the locations added before (the monitor counts for its whole life).
    ClipboardImport(store::Session& session, const shell::Clock& clock, long added = 0,
                    ClipboardImportHooks hooks = {});

    // Scans the first ScanLimit bytes of `text` and returns the count of locations added so far.
    long addLinks(std::string_view text);
    long added() const { return m_added; }

    // The part of `text` that is scanned: all of it, or its first ScanLimit bytes cut before a
    // character that would not fit whole.
    static std::string_view scannedPart(std::string_view text);
    // "Added 3:  http://example.com/", at most 80 characters.
    static std::string statusText(long added, std::string_view location);
    // "Added from clipboard Oct 31,1999 5:30PM http://example.com/", at most 255 characters.
    static std::string defaultDescription(shell::LocalDateTime now, std::string_view location);

private:
    bool add(store::LocationsRecord& record);
    bool commitBatch();

    store::Session& m_session;
    const shell::Clock& m_clock;
    ClipboardImportHooks m_hooks;
    long m_added;
    long m_pending = 0;
};

} // namespace qv::import
