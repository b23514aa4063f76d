#include "store/OrderedRows.h"

#include "store/Session.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace qv::store {
namespace {

// A look-up decrypts about one page; a scan reads about as many rows in that time.
constexpr std::size_t SeekCost = 16;
constexpr int SampleRows = 1000;
constexpr std::size_t FirstWindowRows = 1000;
// A read that holds more than this, or needs more than one window, gives the file's page cache up
// while it runs: it reads every page once.
constexpr std::size_t LargeReadBytes = 16u << 20;
constexpr std::size_t MaxRowSlack = 64 * 1024;
constexpr std::uint32_t NoLimit = std::numeric_limits<std::uint32_t>::max();
// Enough to tell a key that lists records which are not stored from records deleted meanwhile.
constexpr std::size_t MostPassedOverKept = 3;

void appendVarint(std::string& arena, std::uint64_t value) {
    while (value >= 0x80) {
        arena.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    arena.push_back(static_cast<char>(value));
}

std::uint64_t varintAt(const char* arena, std::size_t& offset) {
    auto byte = static_cast<unsigned char>(arena[offset++]);
    if ((byte & 0x80) == 0) { // most lengths and numbers: one byte
        return byte;
    }
    std::uint64_t value = byte & 0x7f;
    for (int shift = 7;; shift += 7) {
        byte = static_cast<unsigned char>(arena[offset++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

// Small negative numbers stay short.
std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// qv_in_window(bits, offset): whether bit `offset` of the blob is set.
void inWindowFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* bits = static_cast<const unsigned char*>(sqlite3_value_blob(arguments[0]));
    const auto bytes = static_cast<std::int64_t>(sqlite3_value_bytes(arguments[0]));
    const auto offset = sqlite3_value_int64(arguments[1]);
    const bool set =
        bits != nullptr && offset >= 0 && offset / 8 < bytes && ((bits[offset / 8] >> (offset % 8)) & 1);
    sqlite3_result_int(context, set ? 1 : 0);
}

std::string selectList(const std::vector<std::string>& columns) {
    std::string list;
    for (const auto& column : columns) {
        list += (list.empty() ? "" : ", ") + column;
    }
    return list;
}

} // namespace

int OrderedRows::registerFunctions(sqlite3* db) {
    return sqlite3_create_function_v2(db, "qv_in_window", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      inWindowFunction, nullptr, nullptr, nullptr);
}

OrderedRows::OrderedRows(Session& session, StoreFile file, std::string table,
                         std::vector<std::string> columns, std::vector<bool> textColumns,
                         std::size_t memoryBudget)
    : m_session(session)
    , m_file(file)
    , m_db(session.connection())
    , m_table(std::move(table))
    , m_columns(std::move(columns))
    , m_textColumns(std::move(textColumns))
    , m_isText(m_textColumns.begin(), m_textColumns.end())
    , m_budget(std::clamp<std::size_t>(memoryBudget, 1, std::numeric_limits<std::uint32_t>::max() / 2))
    , m_snapshot(m_db, "SELECT 1 FROM " + m_table + " LIMIT 1")
    , m_integers(m_columns.size())
    , m_texts(m_columns.size()) {
    // A statement stopped on its row keeps the read transaction, and with it the snapshot, open.
    (void)m_snapshot.step();
}

OrderedRows::~OrderedRows() {
    if (m_large) {
        m_session.endLargeRead(m_file);
    }
}

void OrderedRows::setOrder(std::vector<std::int64_t> ids) {
    m_order = std::move(ids);
    m_windowStart = m_windowEnd = m_next = 0;
}

bool OrderedRows::next() {
    while (!m_failed) {
        if (m_next >= m_windowEnd) {
            if (m_windowEnd >= m_order.size() || !loadWindow()) {
                return false;
            }
        }
        const auto slot = m_slots[m_next - m_windowStart];
        ++m_next;
        prefetchAhead();
        if (slot != 0) {
            decode(slot - 1);
            return true;
        }
        if (m_passedOver.size() < MostPassedOverKept) {
            m_passedOver.push_back(m_order[m_next - 1]);
        }
    }
    return false;
}

// Rows are handed out in key order, all over the arena: asking for a row's memory a few rows ahead
// hides most of the wait for it.
void OrderedRows::prefetchAhead() const {
    constexpr std::size_t Distance = 8;
    const std::size_t ahead = m_next - m_windowStart + Distance;
    if (ahead < m_slots.size() && m_slots[ahead] != 0) {
        const char* row = m_arena.data() + m_slots[ahead] - 1;
        __builtin_prefetch(row);
        __builtin_prefetch(row + 64);
        __builtin_prefetch(row + 128);
    }
}

std::size_t OrderedRows::estimatedRowBytes() {
    std::string length;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_textColumns[i]) {
            length += (length.empty() ? "" : " + ") + ("length(CAST(" + m_columns[i] + " AS BLOB))");
        }
    }
    std::size_t average = 0;
    if (!length.empty()) {
        Statement sample(m_db, "SELECT avg(" + length + ") FROM (SELECT * FROM " + m_table + " AS T LIMIT " +
                                   std::to_string(SampleRows) + ") AS T");
        average = sample.step() == SQLITE_ROW ? static_cast<std::size_t>(sample.integer(0)) : 0;
    }
    // A margin, as the sample may be lighter than the rest, and the lengths and whole numbers.
    return average + average / 8 + 2 * m_columns.size() + sizeof(std::uint32_t);
}

bool OrderedRows::loadWindow() {
    if (m_windowRows == 0) {
        m_rowBytes = estimatedRowBytes();
        // The first rows come at once, looked up one by one; the windows after them fill the budget.
        m_windowRows = std::clamp<std::size_t>(m_budget / m_rowBytes, 1, FirstWindowRows);
        m_large = m_order.size() * m_rowBytes > std::min(m_budget, LargeReadBytes);
        if (m_large) {
            m_session.beginLargeRead(m_file);
        }
    }
    m_windowStart = m_windowEnd;
    m_windowEnd = std::min(m_order.size(), m_windowStart + m_windowRows);
    const auto [lowest, highest] =
        std::minmax_element(m_order.begin() + static_cast<std::ptrdiff_t>(m_windowStart),
                            m_order.begin() + static_cast<std::ptrdiff_t>(m_windowEnd));
    const std::int64_t first = *lowest;
    const auto span = static_cast<std::uint64_t>(*highest - first) + 1;
    const std::size_t rows = m_windowEnd - m_windowStart;
    // Room for the whole window, so that the arena never grows by doubling past the budget.
    m_arena.clear();
    m_arena.reserve(std::min(m_budget, rows * m_rowBytes) + MaxRowSlack);
    m_slots.assign(rows, 0);
    ++m_windows;
    m_failed = !(rows * SeekCost < span ? seekWanted() : scanWanted(first, static_cast<std::size_t>(span)));
    if (m_failed) {
        m_session.reportReadFailure(m_file);
    }
    learnRowBytes();
    return !m_failed;
}

// The next window is sized by the rows of this one, which tell more than the sample did.
void OrderedRows::learnRowBytes() {
    const auto stored = static_cast<std::size_t>(
        std::count_if(m_slots.begin(), m_slots.end(), [](std::uint32_t slot) { return slot != 0; }));
    if (stored > 0) {
        const auto perRow = m_arena.size() / stored;
        m_rowBytes = perRow + perRow / 8 + sizeof(std::uint32_t);
    }
    m_windowRows = std::max<std::size_t>(1, m_budget / m_rowBytes);
}

// Rows that lie far apart: one look-up each, in the order of their ids.
bool OrderedRows::seekWanted() {
    std::vector<Wanted> wanted;
    wanted.reserve(m_windowEnd - m_windowStart);
    for (std::size_t i = m_windowStart; i < m_windowEnd; ++i) {
        wanted.push_back({m_order[i], static_cast<std::uint32_t>(i - m_windowStart)});
    }
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.id < b.id; });
    Statement& rows = m_session.preparedRead("SELECT " + selectList(m_columns) + " FROM " + m_table +
                                             " AS T WHERE T.Id = ?1");
    if (!rows.valid()) {
        return false;
    }
    std::uint32_t limit = NoLimit;
    bool firstPending = true; // the window's first row, which every window must hand out
    for (std::size_t next = 0; next < wanted.size(); ++next) {
        const auto slot = wanted[next].slot;
        if (slot >= limit) {
            continue;
        }
        rows.reset();
        rows.bind(1, wanted[next].id);
        const int rc = rows.step();
        if (rc == SQLITE_DONE) {
            continue;
        }
        if (rc != SQLITE_ROW) {
            rows.reset();
            return false;
        }
        storeRow(rows, slot);
        firstPending = firstPending && slot != 0;
        if (limit == NoLimit && m_arena.size() > m_budget && wanted.size() > 1) {
            limit = lowestSlotAfter(wanted, next + 1);
        }
        if (limit != NoLimit && !firstPending) {
            break;
        }
    }
    rows.reset();
    return true;
}

// Rows close together: one scan over the ids they span, which hands out only the wanted ones. Each
// id's place in the window is looked up directly by its distance from the first.
bool OrderedRows::scanWanted(std::int64_t first, std::size_t span) {
    m_slotOf.assign(span, 0);
    std::string bits(span / 8 + 1, '\0');
    for (std::size_t i = m_windowStart; i < m_windowEnd; ++i) {
        const auto offset = static_cast<std::size_t>(m_order[i] - first);
        m_slotOf[offset] = static_cast<std::uint32_t>(i - m_windowStart) + 1;
        bits[offset / 8] = static_cast<char>(bits[offset / 8] | (1 << (offset % 8)));
    }
    // Where nearly every id of the span is wanted, the few others cost less than asking about each.
    const bool dense = (m_windowEnd - m_windowStart) * 8 >= span * 7;
    Statement& rows = m_session.preparedRead(
        "SELECT " + selectList(m_columns) + " FROM " + m_table + " AS T WHERE T.Id BETWEEN ?1 AND ?2" +
        (dense ? "" : " AND qv_in_window(?3, T.Id - ?1)") + " ORDER BY T.Id");
    if (!rows.valid()) {
        return false;
    }
    rows.bind(1, first);
    rows.bind(2, first + static_cast<std::int64_t>(span) - 1);
    if (!dense) {
        rows.bindBlob(3, bits);
    }
    std::uint32_t limit = NoLimit;
    bool firstPending = true;
    int rc = SQLITE_ROW;
    while ((rc = rows.step()) == SQLITE_ROW) {
        const auto offset = static_cast<std::size_t>(rows.integer(0) - first);
        const std::uint32_t slot = m_slotOf[offset] - 1; // not wanted: the largest number
        if (slot >= limit) {
            continue;
        }
        storeRow(rows, slot);
        firstPending = firstPending && slot != 0;
        if (limit == NoLimit && m_arena.size() > m_budget && m_slots.size() > 1) {
            limit = lowestSlotAfter(offset + 1);
        }
        if (limit != NoLimit && !firstPending) {
            break;
        }
    }
    rows.reset();
    m_slotOf.clear();
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// The window ends before the first of its rows not read yet (but after the first row at least).
std::uint32_t OrderedRows::lowestSlotAfter(const std::vector<Wanted>& wanted, std::size_t unread) {
    auto limit = static_cast<std::uint32_t>(m_slots.size());
    for (std::size_t i = unread; i < wanted.size(); ++i) {
        limit = std::min(limit, wanted[i].slot);
    }
    return endWindowAt(limit);
}

std::uint32_t OrderedRows::lowestSlotAfter(std::size_t unreadOffset) {
    auto limit = static_cast<std::uint32_t>(m_slots.size());
    for (std::size_t offset = unreadOffset; offset < m_slotOf.size(); ++offset) {
        if (m_slotOf[offset] != 0) {
            limit = std::min(limit, m_slotOf[offset] - 1);
        }
    }
    return endWindowAt(limit);
}

std::uint32_t OrderedRows::endWindowAt(std::uint32_t limit) {
    limit = std::max<std::uint32_t>(limit, 1);
    m_slots.resize(limit);
    m_windowEnd = m_windowStart + limit;
    return limit;
}

void OrderedRows::storeRow(const Statement& row, std::uint32_t slot) {
    m_slots[slot] = static_cast<std::uint32_t>(m_arena.size() + 1);
    for (std::size_t i = 0; i < m_isText.size(); ++i) {
        const int column = static_cast<int>(i);
        if (m_isText[i] != 0) {
            const auto text = row.textView(column);
            appendVarint(m_arena, text.size());
            m_arena.append(text);
        } else {
            appendVarint(m_arena, zigzag(row.integer(column)));
        }
    }
}

void OrderedRows::decode(std::size_t offset) {
    const char* arena = m_arena.data();
    const std::size_t columns = m_columns.size();
    for (std::size_t i = 0; i < columns; ++i) {
        if (m_isText[i] != 0) {
            const auto length = static_cast<std::size_t>(varintAt(arena, offset));
            m_texts[i] = std::string_view(arena + offset, length);
            offset += length;
        } else {
            m_integers[i] = unzigzag(varintAt(arena, offset));
        }
    }
}

} // namespace qv::store
