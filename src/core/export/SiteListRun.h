#pragma once

#include "export/ExportSettings.h"
#include "export/HtmlSiteListWriter.h"
#include "export/OrderedLocations.h"
#include "store/Session.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::exporting {

// How the caller follows and steers a run. Both are called on the run's own thread.
struct ExportHooks {
    // Records read of the total: at the start, every few hundred records and at the end.
    std::function<void(std::int64_t done, std::int64_t total)> progress;
    // Asked before every record; true ends the reading, and the closing is still written.
    std::function<bool()> cancelRequested;
};

struct ExportOutcome {
    enum class Status {
        Finished,
        Cancelled,
        Ended, // the user chose to end after a file error; nothing more was written
        Failed // the main file could not be created, or the store failed
    };
    Status status = Status::Finished;
    std::int64_t locations = 0;     // location records written
    int fileErrors = 0;             // lines or pages that could not be written
    std::vector<std::string> files; // every file created, the main file first
};

// What distinguishes the two orders of the site list.
struct SiteListPlan {
    std::string procedure;
    std::vector<OrderedLocations::Request> reads;
    HtmlVariant html;
};

// The walk that both orders share: replace the main file, write the opening, every location in
// the plan's order, and the closing.
ExportOutcome runSiteList(store::Session& session, const ExportSettings& settings, const ExportHooks& hooks,
                          const SiteListPlan& plan);

// The condition that keeps only the category to export (letter case ignored), or none.
void limitToCategory(OrderedLocations::Request& read, const ExportSettings& settings);

} // namespace qv::exporting
