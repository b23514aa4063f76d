#include "export/OrderedLocations.h"

#include "shell/ErrorManager.h"
#include "store/Sqlite.h"

#include <algorithm>
#include <utility>

namespace qv::exporting {
namespace {

enum Column { IdColumn, CategoryColumn, LocationColumn, DescriptionColumn, SiteInfoColumn, RatingColumn };

constexpr int SampleRows = 1000;
// While scanning, the page cache of the encrypted file holds nothing that is read twice.
constexpr const char* ScanCacheSize = "-2048";
constexpr std::size_t MaxCategoryNumbers = 1u << 16;
// A record in the arena: its category number (0 when its name follows inline), its rating, the byte
// lengths of its texts, each as a variable-length number, then the texts.
constexpr std::size_t MaxHeaderBytes = 6 * 5;
constexpr std::size_t MaxRecordBytes = MaxHeaderBytes + 4 * (50 + 2048 + 255 + 1000);

void appendVarint(std::string& arena, std::uint32_t value) {
    while (value >= 0x80) {
        arena.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    arena.push_back(static_cast<char>(value));
}

std::uint32_t varintAt(const std::string& arena, std::size_t& offset) {
    std::uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(arena[offset++]);
        value |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

// Ratings are small and may be negative: zigzag keeps them one byte.
std::uint32_t zigzag(std::int64_t value) {
    const auto small = static_cast<std::int32_t>(value);
    return (static_cast<std::uint32_t>(small) << 1) ^ static_cast<std::uint32_t>(small >> 31);
}
int unzigzag(std::uint32_t value) {
    return static_cast<int>((value >> 1) ^ (~(value & 1) + 1));
}

std::uint32_t recordBytes(const store::Statement& row) {
    return static_cast<std::uint32_t>(MaxHeaderBytes / 2 + row.textView(LocationColumn).size() +
                                      row.textView(DescriptionColumn).size() +
                                      row.textView(SiteInfoColumn).size());
}

std::string singleValue(sqlite3* db, const std::string& sql) {
    store::Statement statement(db, sql);
    return statement.step() == SQLITE_ROW ? statement.text(0) : std::string();
}

} // namespace

OrderedLocations::OrderedLocations(store::Session& session, const std::vector<Request>& requests,
                                   bool withSiteInfo, std::size_t memoryBudget)
    : m_session(session)
    , m_table(session.locations())
    , m_budget(std::max<std::size_t>(memoryBudget, 1))
    , m_withSiteInfo(withSiteInfo) {
    if (!m_table.ensureOpen()) {
        m_failed = true;
        return;
    }
    limitCache();
    // One snapshot for the order and every scan, so that writers in other windows cannot make a
    // record appear twice or not at all.
    if (!session.inTransaction()) {
        m_snapshot = store::execute(session.connection(), "BEGIN") == SQLITE_OK;
    }
    readOrder(requests);
}

OrderedLocations::~OrderedLocations() {
    if (m_snapshot) {
        store::execute(m_session.connection(), "COMMIT");
    }
    if (!m_restoreCache.empty()) {
        store::execute(m_session.connection(), "PRAGMA " + m_session.schemaOf(store::StoreFile::Data) +
                                                   ".cache_size = " + m_restoreCache);
    }
}

void OrderedLocations::limitCache() {
    const auto schema = m_session.schemaOf(store::StoreFile::Data);
    m_restoreCache = singleValue(m_session.connection(), "PRAGMA " + schema + ".cache_size");
    store::execute(m_session.connection(), "PRAGMA " + schema + ".cache_size = " + ScanCacheSize);
}

void OrderedLocations::readOrder(const std::vector<Request>& requests) {
    std::vector<std::pair<std::int64_t, std::uint32_t>> byId;
    for (const auto& request : requests) {
        for (const auto id : m_table.orderedIds(request)) {
            byId.emplace_back(id, m_rankCount++);
        }
    }
    std::sort(byId.begin(), byId.end());
    // A record that two reads both yield is written once, where it first comes.
    byId.erase(std::unique(byId.begin(), byId.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               byId.end());
    m_sortedIds.reserve(byId.size());
    m_ranks.reserve(byId.size());
    for (const auto& [id, rank] : byId) {
        m_sortedIds.push_back(id);
        m_ranks.push_back(rank);
    }
}

bool OrderedLocations::next(ExportLocation& location) {
    while (!m_failed && m_next < m_rankCount) {
        if (m_next >= m_windowEnd && !loadWindow()) {
            return false;
        }
        const auto slot = m_slots[m_next - m_windowStart];
        ++m_next;
        if (slot == 0) {
            continue;
        }
        std::size_t offset = slot - 1;
        const auto categoryNumber = varintAt(m_arena, offset);
        const auto categoryLength = categoryNumber == 0 ? varintAt(m_arena, offset) : 0;
        location.rating = unzigzag(varintAt(m_arena, offset));
        std::uint32_t lengths[3];
        for (auto& length : lengths) {
            length = varintAt(m_arena, offset);
        }
        const std::string_view arena(m_arena);
        location.category =
            categoryNumber == 0 ? arena.substr(offset, categoryLength) : categoryText(categoryNumber);
        offset += categoryLength;
        std::string_view* texts[] = {&location.location, &location.description, &location.siteInfo};
        for (std::size_t i = 0; i < 3; ++i) {
            *texts[i] = arena.substr(offset, lengths[i]);
            offset += lengths[i];
        }
        return true;
    }
    return false;
}

bool OrderedLocations::loadWindow() {
    const auto start = m_windowEnd;
    m_windowStart = start;
    if (m_scans > 0) {
        m_windowEnd = windowEndFromSizes(start);
        return scan(start, m_windowEnd, false);
    }
    // The first scan also learns the size of every record, so that the later windows can be cut to
    // the budget exactly; its own window is an estimate, read again when the estimate was too long.
    m_sizes.assign(m_rankCount, 0);
    m_windowEnd = estimatedWindowEnd(start);
    if (!scan(start, m_windowEnd, true) && !m_failed) {
        m_windowEnd = windowEndFromSizes(start);
        scan(start, m_windowEnd, false);
    }
    return !m_failed;
}

std::uint32_t OrderedLocations::windowEndFromSizes(std::uint32_t start) const {
    std::size_t bytes = 0;
    auto end = start;
    while (end < m_rankCount) {
        const auto size = m_sizes[end] + sizeof(std::uint32_t);
        if (end > start && bytes + size > m_budget) {
            break;
        }
        bytes += size;
        ++end;
    }
    return end;
}

std::uint32_t OrderedLocations::estimatedWindowEnd(std::uint32_t start) {
    if (m_sortedIds.empty()) {
        return m_rankCount;
    }
    store::Statement sample(m_session.connection(),
                            "SELECT avg(length(CAST(Location AS BLOB)) + length(CAST(Description AS BLOB))" +
                                std::string(m_withSiteInfo ? " + length(CAST(SiteInfo AS BLOB))" : "") +
                                ") FROM (SELECT * FROM " + m_table.qualifiedName() + " WHERE Id >= ? LIMIT " +
                                std::to_string(SampleRows) + ")");
    sample.bind(1, m_sortedIds.front());
    const auto average = sample.step() == SQLITE_ROW ? static_cast<std::size_t>(sample.integer(0)) : 0;
    // A margin, as the sample may be lighter than the rest.
    const auto perRecord = average + average / 4 + MaxHeaderBytes / 2 + sizeof(std::uint32_t);
    const auto fitting = std::max<std::size_t>(1, m_budget / perRecord);
    return fitting >= m_rankCount - start ? m_rankCount : start + static_cast<std::uint32_t>(fitting);
}

bool OrderedLocations::scan(std::uint32_t start, std::uint32_t end, bool recordSizes) {
    ++m_scans;
    m_arena.clear();
    // Room for the budget and one more record, so that the arena never grows by doubling; the pages
    // that a small export never touches cost nothing.
    m_arena.reserve(m_budget + MaxRecordBytes);
    m_slots.assign(end - start, 0);
    if (m_sortedIds.empty()) {
        return true;
    }
    store::Statement rows(m_session.connection(),
                          std::string("SELECT Id, Category, Location, Description, ") +
                              (m_withSiteInfo ? "SiteInfo" : "''") + ", Rating FROM " +
                              m_table.qualifiedName() + " WHERE Id BETWEEN ? AND ? ORDER BY Id");
    rows.bind(1, m_sortedIds.front());
    rows.bind(2, m_sortedIds.back());
    const auto count = m_sortedIds.size();
    std::size_t wanted = 0;
    bool fits = true;
    int rc = SQLITE_DONE;
    while (wanted < count && (rc = rows.step()) == SQLITE_ROW) {
        const auto id = rows.integer(IdColumn);
        while (wanted < count && m_sortedIds[wanted] < id) {
            ++wanted;
        }
        if (wanted == count || m_sortedIds[wanted] != id) {
            continue;
        }
        const auto rank = m_ranks[wanted];
        if (recordSizes) {
            m_sizes[rank] = recordBytes(rows);
        }
        if (fits && rank >= start && rank < end) {
            store(rank - start, rows);
            fits = m_arena.size() <= m_budget || end - start == 1;
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail();
    }
    return fits;
}

void OrderedLocations::store(std::uint32_t slot, const store::Statement& row) {
    m_slots[slot] = static_cast<std::uint32_t>(m_arena.size() + 1);
    const auto category = row.textView(CategoryColumn);
    std::uint32_t categoryNumber = 0;
    if (const auto known = m_categoryNumbers.find(category); known != m_categoryNumbers.end()) {
        categoryNumber = known->second;
    } else if (m_categories.size() < MaxCategoryNumbers) {
        m_categories.emplace_back(category);
        categoryNumber = static_cast<std::uint32_t>(m_categories.size());
        m_categoryNumbers.emplace(m_categories.back(), categoryNumber);
    }
    appendVarint(m_arena, categoryNumber);
    if (categoryNumber == 0) {
        appendVarint(m_arena, static_cast<std::uint32_t>(category.size()));
    }
    appendVarint(m_arena, zigzag(row.integer(RatingColumn)));
    for (const int column : {LocationColumn, DescriptionColumn, SiteInfoColumn}) {
        appendVarint(m_arena, static_cast<std::uint32_t>(row.textView(column).size()));
    }
    if (categoryNumber == 0) {
        m_arena.append(category);
    }
    for (const int column : {LocationColumn, DescriptionColumn, SiteInfoColumn}) {
        m_arena.append(row.textView(column));
    }
}

std::string_view OrderedLocations::categoryText(std::uint32_t number) const {
    return m_categories[number - 1];
}

void OrderedLocations::fail() {
    m_failed = true;
    m_session.errors().raise(
        shell::msg::RecordRetrievalError,
        {.file = m_table.messageName(), .errorText = store::errorMessage(m_session.connection())});
}

} // namespace qv::exporting
