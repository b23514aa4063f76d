#include "store/OrderedRows.h"

#include "store/Session.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qv::store {
namespace {

// A look-up decrypts about one page; a scan reads about as many rows in that time.
constexpr std::size_t SeekCost = 16;
constexpr int SampleRows = 1000;
// A read that holds more than this, or needs more than one window, gives the file's page cache up
// while it runs: it reads every page once.
constexpr std::size_t LargeReadBytes = 16u << 20;
constexpr std::size_t MaxRowSlack = 64 * 1024;
constexpr std::uint32_t NoLimit = std::numeric_limits<std::uint32_t>::max();

void appendVarint(std::string& arena, std::uint64_t value) {
    while (value >= 0x80) {
        arena.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    arena.push_back(static_cast<char>(value));
}

std::uint64_t varintAt(const std::string& arena, std::size_t& offset) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(arena[offset++]);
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
        if (slot != 0) {
            decode(slot - 1);
            return true;
        }
    }
    return false;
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
        m_windowRows = std::max<std::size_t>(1, m_budget / m_rowBytes);
        m_large = m_order.size() * m_rowBytes > std::min(m_budget, LargeReadBytes);
        if (m_large) {
            m_session.beginLargeRead(m_file);
        }
    }
    m_windowStart = m_windowEnd;
    m_windowEnd = std::min(m_order.size(), m_windowStart + m_windowRows);
    std::vector<Wanted> wanted;
    wanted.reserve(m_windowEnd - m_windowStart);
    for (std::size_t i = m_windowStart; i < m_windowEnd; ++i) {
        wanted.push_back({m_order[i], static_cast<std::uint32_t>(i - m_windowStart)});
    }
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.id < b.id; });
    // Room for the whole window, so that the arena never grows by doubling past the budget.
    m_arena.clear();
    m_arena.reserve(std::min(m_budget, wanted.size() * m_rowBytes) + MaxRowSlack);
    m_slots.assign(wanted.size(), 0);
    ++m_windows;
    const auto span = static_cast<std::uint64_t>(wanted.back().id - wanted.front().id) + 1;
    m_failed = !readWanted(wanted, wanted.size() * SeekCost < span);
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
        m_windowRows = std::max<std::size_t>(1, m_budget / m_rowBytes);
    }
}

// Reads the window's rows in the order of their ids. When they need more room than the budget, the
// window ends before the first row not read yet.
bool OrderedRows::readWanted(std::vector<Wanted>& wanted, bool seek) {
    const std::string select = "SELECT " + selectList(m_columns) + " FROM " + m_table + " AS T WHERE ";
    Statement rows;
    std::string bits;
    if (seek) {
        rows = Statement(m_db, select + "T.Id = ?1");
    } else {
        const auto first = wanted.front().id;
        bits.assign(static_cast<std::size_t>((wanted.back().id - first) / 8 + 1), '\0');
        for (const auto& row : wanted) {
            const auto offset = static_cast<std::size_t>(row.id - first);
            bits[offset / 8] = static_cast<char>(bits[offset / 8] | (1 << (offset % 8)));
        }
        rows =
            Statement(m_db, select + "T.Id BETWEEN ?1 AND ?2 AND qv_in_window(?3, T.Id - ?1) ORDER BY T.Id");
        rows.bind(1, first);
        rows.bind(2, wanted.back().id);
        rows.bindBlob(3, bits);
    }
    if (!rows.valid()) {
        return false;
    }
    std::uint32_t limit = NoLimit;
    bool firstPending = true; // the window's first row, which every window must hand out
    std::size_t next = 0;     // wanted rows before this one are read or gone
    while (next < wanted.size()) {
        if (seek) {
            rows.reset();
            rows.bind(1, wanted[next].id);
        }
        const int rc = rows.step();
        if (rc == SQLITE_DONE && seek) {
            ++next;
            continue;
        }
        if (rc != SQLITE_ROW) {
            return rc == SQLITE_DONE;
        }
        const auto id = rows.integer(0);
        while (next < wanted.size() && wanted[next].id < id) {
            ++next;
        }
        if (next == wanted.size() || wanted[next].id != id) {
            continue;
        }
        const auto slot = wanted[next++].slot;
        if (slot >= limit) {
            continue;
        }
        storeRow(rows, slot);
        firstPending = firstPending && slot != 0;
        if (limit == NoLimit && m_arena.size() > m_budget && wanted.size() > 1) {
            limit = cutWindow(wanted, next);
        }
        if (limit != NoLimit && !firstPending) {
            break;
        }
    }
    return true;
}

// Ends the window before the first of its rows not read yet (but after the first row at least).
std::uint32_t OrderedRows::cutWindow(const std::vector<Wanted>& wanted, std::size_t unresolved) {
    auto limit = static_cast<std::uint32_t>(m_slots.size());
    for (std::size_t i = unresolved; i < wanted.size(); ++i) {
        limit = std::min(limit, wanted[i].slot);
    }
    limit = std::max<std::uint32_t>(limit, 1);
    m_slots.resize(limit);
    m_windowEnd = m_windowStart + limit;
    return limit;
}

void OrderedRows::storeRow(const Statement& row, std::uint32_t slot) {
    m_slots[slot] = static_cast<std::uint32_t>(m_arena.size() + 1);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const int column = static_cast<int>(i);
        if (m_textColumns[i]) {
            const auto text = row.textView(column);
            appendVarint(m_arena, text.size());
            m_arena.append(text);
        } else {
            appendVarint(m_arena, zigzag(row.integer(column)));
        }
    }
}

void OrderedRows::decode(std::size_t offset) {
    const std::string_view arena(m_arena);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_textColumns[i]) {
            const auto length = static_cast<std::size_t>(varintAt(m_arena, offset));
            m_texts[i] = arena.substr(offset, length);
            offset += length;
        } else {
            m_integers[i] = unzigzag(varintAt(m_arena, offset));
        }
    }
}

} // namespace qv::store
