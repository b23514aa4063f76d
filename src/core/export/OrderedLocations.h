#pragma once

#include "store/Records.h"
#include "store/Session.h"
#include "store/Table.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::exporting {

// The fields of a location that the site list shows. The texts stay valid until the next read.
struct ExportLocation {
    std::string_view category;
    std::string_view location;
    std::string_view description;
    std::string_view siteInfo;
    int rating = 0;
};

// Reads the locations of one or more key-order reads, one after the other, without the cost of
// reading the table in key order: that decrypts a page of the encrypted file for nearly every record
// of a large collection. Here the order comes from the key alone, and the records from scans of the
// table in its stored order, one window of the key order at a time, holding at most `memoryBudget`
// bytes of records. Everything is read within one read snapshot.
class OrderedLocations final {
public:
    using Request = store::ReadRequest<store::LocationsRecord>;
    static constexpr std::size_t DefaultMemoryBudget = 64u << 20;

    // The table must be open; no write transaction may be active on the session. Without
    // `withSiteInfo` the site information reads as empty and takes no memory.
    OrderedLocations(store::Session& session, const std::vector<Request>& requests, bool withSiteInfo = true,
                     std::size_t memoryBudget = DefaultMemoryBudget);
    ~OrderedLocations();
    OrderedLocations(const OrderedLocations&) = delete;
    OrderedLocations& operator=(const OrderedLocations&) = delete;

    std::int64_t total() const { return static_cast<std::int64_t>(m_sortedIds.size()); }
    // False at the end, or when the store failed (the message has been shown).
    bool next(ExportLocation& location);
    bool failed() const { return m_failed; }
    int scans() const { return m_scans; }

private:
    void readOrder(const std::vector<Request>& requests);
    void limitCache();
    bool loadWindow();
    std::uint32_t windowEndFromSizes(std::uint32_t start) const;
    std::uint32_t estimatedWindowEnd(std::uint32_t start);
    bool scan(std::uint32_t start, std::uint32_t end, bool recordSizes);
    void store(std::uint32_t slot, const store::Statement& row);
    std::string_view categoryText(std::uint32_t number) const;
    void fail();

    store::Session& m_session;
    store::Table<store::LocationsRecord>& m_table;
    std::size_t m_budget;
    bool m_withSiteInfo;
    bool m_snapshot = false;
    bool m_failed = false;
    int m_scans = 0;
    std::string m_restoreCache;
    // The ids of the records in ascending order, each with its place in the key order (its rank).
    std::vector<std::int64_t> m_sortedIds;
    std::vector<std::uint32_t> m_ranks;
    std::uint32_t m_rankCount = 0;
    std::vector<std::uint32_t> m_sizes;
    // The window: for each rank in it, where its record starts in the arena (plus one; 0 is none).
    std::uint32_t m_windowStart = 0;
    std::uint32_t m_windowEnd = 0;
    std::uint32_t m_next = 0;
    std::vector<std::uint32_t> m_slots;
    std::string m_arena;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Category names are held once: records refer to them by number.
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> m_categoryNumbers;
    std::vector<std::string> m_categories;
};

} // namespace qv::exporting
