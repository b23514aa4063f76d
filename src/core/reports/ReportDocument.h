#pragma once

#include "reports/ReportLayout.h"
#include "reports/ReportPaginator.h"
#include "reports/ReportSource.h"
#include "reports/TextMeasure.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv::store {
class Session;
class TableBase;
} // namespace qv::store

namespace qv::reports {

// One run of a report: its records in print order and where each page starts. The pages are laid
// out when they are wanted, from the records as they are then, so that a report of any size holds
// only the record ids in memory.
class ReportDocument final {
public:
    struct BuildHooks {
        // Asked between records and while the store sorts; false stops the run.
        std::function<bool()> keepGoing;
        // The records placed on pages so far, and how far the run has come (0 to 1).
        std::function<void(std::size_t rows, double done)> progress;
    };
    enum class Outcome { Complete, Stopped, Failed };

    ReportDocument(ReportLayout layout, ReportSource source);

    const ReportLayout& layout() const { return m_layout; }
    const ReportSource& source() const { return m_source; }

    // Reads the order of the records and breaks it into pages. A stopped run keeps the pages it has
    // made, its last page as far as it came; a failed one has shown the store's message.
    Outcome build(store::Session& session, const TextMeasure& measure, const BuildHooks& hooks = {});

    std::size_t rowCount() const { return m_ids.size(); }
    // At least one: a report without records is one page with its header and footer.
    std::size_t pageCount() const { return m_pageStarts.size(); }
    // The place of the page's first record.
    std::size_t pageStart(std::size_t page) const { return m_pageStarts.at(page); }

    // Pages `first` to `last` (0-based, both included) laid out one after the other, their records
    // read as they go. A record deleted meanwhile leaves a gap on its page. False when the sink
    // stopped or the store failed (with its message shown).
    bool printPages(store::Session& session, const TextMeasure& measure, std::size_t first, std::size_t last,
                    const PageStream::Sink& sink) const;
    // One page; without its records when they cannot be read.
    PrintedPage page(store::Session& session, const TextMeasure& measure, std::size_t index) const;

private:
    store::TableBase& tableOf(store::Session& session) const;
    bool hasTextBlocks() const;
    Outcome readOrder(store::Session& session, const BuildHooks& hooks, bool placeRows);
    Outcome placeTextBlocks(store::Session& session, const TextMeasure& measure, const BuildHooks& hooks);
    void readFailed(store::Session& session) const;

    ReportLayout m_layout;
    ReportSource m_source;
    std::vector<std::int64_t> m_ids;
    std::vector<std::size_t> m_pageStarts{0};
};

} // namespace qv::reports
