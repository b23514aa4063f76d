#pragma once

#include "store/TableDefinition.h"

#include <cstdint>

namespace qv::store {

class Session;
class TableBase;

// Makes adding many records to one table fast. Once a write transaction within the scope has added
// enough rows, the keys that allow duplicates are dropped; they are built again by sorting when the
// scope ends, or at the latest just before the transaction commits. The unique keys stay and go on
// refusing duplicates, readers of other users keep seeing the committed keys, and a rollback brings
// the keys back as they were. The scope may span several transactions; each one counts its own
// rows. While it lasts, the category check remembers the categories it found. One bulk insert per
// session at a time: a second one nested in it does nothing.
class BulkInsert final {
public:
    // The keys are dropped once the transaction has added `minimumRows` rows or a quarter of the
    // rows the table had, whichever is more: building a key again sorts the whole table, which pays
    // only when the batch is large next to it.
    static constexpr std::int64_t DefaultMinimumRows = 20000;

    explicit BulkInsert(TableBase& table, std::int64_t minimumRows = DefaultMinimumRows);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

private:
    Session& m_session;
    bool m_active;
};

// Keeps the large page cache of a bulk insert over many write transactions that add records with
// every key live, as an import does after its first batch; nothing else changes.
class LargeWrites final {
public:
    explicit LargeWrites(TableBase& table);
    ~LargeWrites();
    LargeWrites(const LargeWrites&) = delete;
    LargeWrites& operator=(const LargeWrites&) = delete;

private:
    Session& m_session;
    StoreFile m_file;
};

} // namespace qv::store
