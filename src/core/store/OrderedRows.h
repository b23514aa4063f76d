#pragma once

#include "store/Sqlite.h"
#include "store/TableDefinition.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

class Session;

// Hands out the rows of one table in a given order of their ids without reading the table in that
// order: on the encrypted file a read in key order decrypts a page for nearly every row of a large
// table. Instead each window of the order is read in the table's stored order (one scan over the ids
// it spans, or one look-up per row where its rows lie far apart) and kept compactly until handed out,
// at most about `memoryBudget` bytes at a time. From construction to destruction everything is read
// in one read snapshot, as a statement-based cursor would see it.
class OrderedRows final {
public:
    static constexpr std::size_t DefaultMemoryBudget = 192u << 20;

    // `columns` are expressions over the alias T, the first of them T.Id; `textColumns` marks the
    // text columns, the others are whole numbers.
    OrderedRows(Session& session, StoreFile file, std::string table, std::vector<std::string> columns,
                std::vector<bool> textColumns, std::size_t memoryBudget = DefaultMemoryBudget);
    ~OrderedRows();
    OrderedRows(const OrderedRows&) = delete;
    OrderedRows& operator=(const OrderedRows&) = delete;

    // The ids in the order of delivery, each at most once. Call once, after construction: the
    // snapshot starts when the object is made.
    void setOrder(std::vector<std::int64_t> ids);
    std::size_t size() const { return m_order.size(); }

    // Moves to the next row that still exists. False at the end or when reading failed.
    bool next();
    bool failed() const { return m_failed; }
    // The first few ids of the order that were passed over because no row has them.
    const std::vector<std::int64_t>& passedOver() const { return m_passedOver; }
    std::int64_t integer(std::size_t column) const { return m_integers[column]; }
    std::string_view text(std::size_t column) const { return m_texts[column]; }
    // How many windows the read needed so far.
    int windows() const { return m_windows; }

    // The SQL function the window scans filter with; the session registers it on its connection.
    static int registerFunctions(sqlite3* db);

private:
    struct Wanted {
        std::int64_t id;
        std::uint32_t slot; // the row's place within the window
    };

    bool loadWindow();
    std::size_t estimatedRowBytes();
    bool seekWanted();
    bool scanWanted(std::int64_t first, std::size_t span);
    void storeRow(const Statement& row, std::uint32_t slot);
    void learnRowBytes();
    std::uint32_t lowestSlotAfter(const std::vector<Wanted>& wanted, std::size_t unread);
    std::uint32_t lowestSlotAfter(std::size_t unreadOffset);
    std::uint32_t endWindowAt(std::uint32_t limit);
    void decode(std::size_t offset);
    void prefetchAhead() const;

    Session& m_session;
    StoreFile m_file;
    sqlite3* m_db;
    bool m_large = false; // the file's cache gave way to this read
    std::string m_table;
    std::vector<std::string> m_columns;
    std::vector<bool> m_textColumns;
    std::vector<char> m_isText; // the same, quicker to look up for every row
    std::size_t m_budget;
    Statement m_snapshot;

    std::vector<std::int64_t> m_order;
    std::size_t m_windowStart = 0;
    std::size_t m_windowEnd = 0;
    std::size_t m_next = 0;
    std::size_t m_windowRows = 0;
    std::size_t m_rowBytes = 0; // estimated room for one row
    int m_windows = 0;
    bool m_failed = false;
    std::vector<std::int64_t> m_passedOver;

    std::string m_arena;
    std::vector<std::uint32_t> m_slots;  // per place in the window: arena offset + 1, or 0 when gone
    std::vector<std::uint32_t> m_slotOf; // while a window is scanned: per id from its first, place + 1
    std::vector<std::int64_t> m_integers;
    std::vector<std::string_view> m_texts;
};

} // namespace qv::store
