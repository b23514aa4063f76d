#pragma once

#include "shell/Dates.h"
#include "store/OrderedRows.h"
#include "store/Records.h"
#include "store/Session.h"
#include "store/Table.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qv::exporting {

// The fields of a location that the site list shows. The texts stay valid until the next read.
struct ExportLocation {
    std::string_view category;
    std::string_view location;
    std::string_view description;
    std::string_view siteInfo;
    int rating = 0;
    shell::DayNumber lastVisit = 0;
};

// Reads the locations of one or more key-order reads, one after the other, within one read
// snapshot, holding at most about `memoryBudget` bytes of them at a time (see store::OrderedRows).
class OrderedLocations final {
public:
    using Request = store::ReadRequest<store::LocationsRecord>;
    // Within the export's own memory goal: a million locations take two windows.
    static constexpr std::size_t DefaultMemoryBudget = 64u << 20;

    // The table must be open; no write transaction may be active on the session. Without
    // `withSiteInfo` the site information reads as empty and takes no memory.
    OrderedLocations(store::Session& session, const std::vector<Request>& requests, bool withSiteInfo = true,
                     std::size_t memoryBudget = DefaultMemoryBudget);
    OrderedLocations(const OrderedLocations&) = delete;
    OrderedLocations& operator=(const OrderedLocations&) = delete;

    std::int64_t total() const { return m_rows ? static_cast<std::int64_t>(m_rows->size()) : 0; }
    // False at the end, or when the store failed (the message has been shown).
    bool next(ExportLocation& location);
    bool failed() const { return m_failed; }
    int scans() const { return m_rows ? m_rows->windows() : 0; }

private:
    std::vector<std::int64_t> readOrder(const std::vector<Request>& requests);
    static void removeRepeated(std::vector<std::int64_t>& order);
    static void removeRepeatedBySorting(std::vector<std::int64_t>& order);
    void fail();

    store::Session& m_session;
    store::Table<store::LocationsRecord>& m_table;
    std::unique_ptr<store::OrderedRows> m_rows;
    bool m_failed = false;
};

} // namespace qv::exporting
