#pragma once

#include "store/Sqlite.h"
#include "store/TableDefinition.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::reports {

enum class ReportTable { Locations, Categories };

// One printed value of a record: an expression over the table (alias "T") and how it shows.
struct ReportColumn {
    enum class Format { Text, Number, Date };
    std::string sql;
    Format format = Format::Text;
};

// One read of the records in print order; the reads of a report are printed one after the other.
struct OrderedRead {
    std::string join;
    std::string where; // over "T" and the join, "" for every record
    std::vector<store::SqlValue> parameters;
    std::string orderBy; // the terms after ORDER BY, the record's id last
};

// The key value whose place between the first and the last one tells how far a read has come.
struct ProgressKey {
    std::string sql;
    bool descending = false;
    bool text = true;
};

// Where a report's records come from, in which order, and which of their values it prints.
struct ReportSource {
    ReportTable table = ReportTable::Locations;
    std::vector<OrderedRead> reads;
    std::vector<ReportColumn> columns;
    std::optional<ProgressKey> progressKey; // without one, progress is the share of records read
    std::string messageFile;                // names the table in the read error's message
};

// A read in the order of one of the table's keys, leaving out what the key leaves out.
OrderedRead keyOrderRead(const store::TableDefinition& table, int key);
// The first component of the key, as the progress of a read in its order.
ProgressKey keyProgress(const store::TableDefinition& table, int key);

} // namespace qv::reports
