#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

struct SalvagedTable {
    std::string table;
    std::int64_t saved = 0;
    // Records that could not be read; unknown when no key of the table could be counted either.
    std::optional<std::int64_t> lost;
    bool steppedOver = false; // some of the table's own pages could not be read
};

struct SalvageOutcome {
    bool ok = false;
    std::string error; // when not ok
    std::vector<SalvagedTable> tables;

    bool steppedOver() const;
    std::int64_t saved() const;
    std::int64_t lost() const; // as far as the keys still count them
};

// The damaged file is read through a connection of its own: a read that meets damage may leave the
// connection unusable until its read transaction ends, and the copy is written in one transaction.
struct SalvageConnections {
    sqlite3* reading; // with the damaged file attached as `damaged`
    std::string damaged;
    sqlite3* writing; // with the new, empty file attached as `fresh`
    std::string fresh;
    // Tables built from the records (the full-text index and its own tables) are not copied:
    // `buildDerived` makes them anew in the fresh file, in the copy's transaction, when the damaged
    // file held any.
    std::function<bool(std::string_view table)> isDerived;
    std::function<bool(sqlite3* db, const std::string& schema)> buildDerived;
};

// Copies every record that can still be read from the tables of the damaged file into the fresh one,
// and builds their keys there. A table is read by its record
// numbers; where its pages cannot be read the copy steps over them to the next record that can be,
// found by seeking further and further ahead and then back to the first readable one. The keys of
// the damaged file are only counted, to tell how many records were lost.
SalvageOutcome salvage(const SalvageConnections& with);

} // namespace qv::store
