/*
 * Copies what can still be read of a damaged database into a fresh one, within one transaction on
 * the writing connection. salvage() reads the damaged schema, creates and fills the tables one by
 * one through copyTable(), and then builds the indexes and the derived content. Damage met while
 * reading rows is stepped over and marked on the table, while a failure to write rolls the whole
 * transaction back. Rows are read in the order of their record numbers, which lets nextReadable()
 * find where to go on behind damaged pages; countedByKeys() then helps to tell how many records
 * were lost.
 */
#include "store/Salvage.h"

#include "store/Sqlite.h"
#include "store/StoreFileAccess.h"

#include <algorithm>
#include <limits>

namespace qv::store {
namespace {

// The smallest record number possible, so that a read from it misses none: SQLite's record numbers
// may be negative, and starting at 0 would leave those out.
constexpr std::int64_t NoRecord = std::numeric_limits<std::int64_t>::min();

struct TableSql {
    std::string name;
    std::string sql;
};

// The first record number at or after `from` whose page can be read; nothing when there is none.
// `failed` tells that the look itself met damage.
std::optional<std::int64_t> firstReadableFrom(Statement& seek, std::int64_t from, bool& failed) {
    seek.reset();
    seek.bind(1, from);
    const int rc = seek.step();
    // An empty result thus has two meanings: with `failed` false there is no record from here on,
    // with `failed` true the page could not be read.
    failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    const auto found = rc == SQLITE_ROW ? std::optional<std::int64_t>(seek.integer(0)) : std::nullopt;
    seek.reset();
    return found;
}

// Where a read from `from` on meets damage: the first record after the damaged pages, if any.
std::optional<std::int64_t> nextReadable(Statement& seek, std::int64_t from) {
    bool failed = false;
    auto found = firstReadableFrom(seek, from, failed);
    if (!failed) {
        return found;
    }
    // Ahead in ever larger steps until a seek lands on a readable page or past the last record...
    std::int64_t bad = from;
    // With records 100 to 119 damaged and `from` at 100, the probes at 101, 103, 107 and 115 fail
    // and 131 reads. The halving below then tries 123, 119, 121 and 120, and ends with 120.
    std::int64_t step = 1;
    std::int64_t goodFrom = bad;
    std::optional<std::int64_t> good;
    for (;;) {
        // Tested before the addition, which would overflow; with no room for another step, the
        // rest counts as unreadable.
        if (bad > std::numeric_limits<std::int64_t>::max() - step) {
            return std::nullopt;
        }
        const std::int64_t probe = bad + step;
        found = firstReadableFrom(seek, probe, failed);
        if (!failed) {
            good = found;
            goodFrom = probe;
            break;
        }
        bad = probe;
        // Beyond a quarter of the range the step stays as it is, so that doubling cannot overflow.
        step = step > std::numeric_limits<std::int64_t>::max() / 4 ? step : step * 2;
    }
    // ...then back to the first seek that lands on one.
    while (goodFrom - bad > 1) {
        // A seek from `bad` fails and one from `goodFrom` does not, and each round keeps it so
        // until the two are neighbours. `good` is held apart because the record found may lie
        // beyond `goodFrom`, or be missing when the seek ran past the last one.
        const std::int64_t middle = bad + (goodFrom - bad) / 2;
        found = firstReadableFrom(seek, middle, failed);
        if (failed) {
            bad = middle;
        } else {
            goodFrom = middle;
            good = found;
        }
    }
    return good;
}

// The most records any of the damaged table's full keys still counts.
std::optional<std::int64_t> countedByKeys(sqlite3* db, const std::string& damaged, const std::string& table) {
    // Stays empty when no key can be counted, which is different from a count of 0: the loss is
    // then unknown.
    std::optional<std::int64_t> most;
    // A key that leaves empty values out counts fewer: still no more than were there.
    Statement keys(db, "SELECT name, sql FROM " + damaged +
                           ".sqlite_master WHERE type = 'index' AND tbl_name = ?1");
    keys.bind(1, table);
    std::vector<std::pair<std::string, std::string>> counted;
    while (keys.step() == SQLITE_ROW) {
        // The indexes SQLite makes itself for UNIQUE and PRIMARY KEY constraints have no SQL text.
        const std::string sql = keys.isNull(1) ? std::string() : keys.text(1);
        // SQLite uses a partial index only for a query that implies its condition, so the
        // condition is repeated in the count: a key defined with " WHERE a <> ''" is counted with
        // the same ending.
        const auto where = sql.find(" WHERE ");
        counted.emplace_back(keys.text(0), where == std::string::npos ? std::string() : sql.substr(where));
    }
    for (const auto& [name, where] : counted) {
        // INDEXED BY makes SQLite count through this key or refuse the statement, never fall back
        // on the damaged table; a key that is refused or cannot be read through is left out.
        Statement count(db, "SELECT count(*) FROM " + damaged + ".\"" + table + "\" INDEXED BY \"" + name +
                                "\"" + where);
        if (count.valid() && count.step() == SQLITE_ROW) {
            most = std::max(most.value_or(0), count.integer(0));
        }
    }
    return most;
}

bool copyTable(const SalvageConnections& with, SalvagedTable& table, std::string& error) {
    sqlite3* db = with.writing;
    const std::string from = with.damaged + ".\"" + table.table + "\"";
    // The record number is column 0, so the table's own columns start at 1, as the copying loop
    // below expects.
    Statement rows(with.reading, "SELECT rowid, * FROM " + from + " WHERE rowid >= ?1 ORDER BY rowid");
    Statement seek(with.reading, "SELECT rowid FROM " + from + " WHERE rowid >= ?1 ORDER BY rowid LIMIT 1");
    if (!rows.valid() || !seek.valid()) {
        // A table without record numbers is copied whole or not at all.
        Statement all(with.reading, "SELECT * FROM " + from);
        // A table that cannot even be queried is marked and the salvage goes on; false is returned
        // only for failures to write.
        if (!all.valid()) {
            table.steppedOver = true;
            return true;
        }
        std::string placeholders;
        for (int i = 1; i <= all.columnCount(); ++i) {
            placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
        }
        Statement insert(db, "INSERT INTO " + with.fresh + ".\"" + table.table + "\" VALUES (" +
                                 placeholders + ")");
        int rc = SQLITE_ROW;
        while ((rc = all.step()) == SQLITE_ROW) {
            for (int i = 0; i < all.columnCount(); ++i) {
                insert.bindColumn(i + 1, all, i);
            }
            if (insert.step() != SQLITE_DONE) {
                error = errorMessage(db);
                return false;
            }
            insert.reset();
            ++table.saved;
        }
        // Rows read before the first error are kept. Without record numbers there is no way to
        // seek past the damage, so the copy ends there.
        table.steppedOver = rc != SQLITE_DONE;
        return true;
    }
    // The record number itself is not inserted. Where an INTEGER PRIMARY KEY column stands for it,
    // `*` brings it along; otherwise the new table gives out its own numbers.
    const int columns = rows.columnCount() - 1;
    std::string placeholders;
    for (int i = 1; i <= columns; ++i) {
        placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
    }
    Statement insert(db,
                     "INSERT INTO " + with.fresh + ".\"" + table.table + "\" VALUES (" + placeholders + ")");
    if (!insert.valid()) {
        error = errorMessage(db);
        return false;
    }
    std::int64_t next = NoRecord;
    std::int64_t lastFailure = NoRecord;
    // Each pass copies from `next` until the end or the next damage; after damage, `next` is moved
    // to a readable record and the read starts again there.
    for (;;) {
        rows.reset();
        rows.bind(1, next);
        int rc = SQLITE_ROW;
        bool copiedAny = false;
        while ((rc = rows.step()) == SQLITE_ROW) {
            for (int i = 1; i <= columns; ++i) {
                insert.bindColumn(i, rows, i);
            }
            if (insert.step() != SQLITE_DONE) {
                error = errorMessage(db);
                insert.reset();
                return false;
            }
            insert.reset();
            ++table.saved;
            copiedAny = true;
            // One past the record just copied, so that a new pass does not copy it twice. After
            // the largest number the addition would overflow.
            next = rows.integer(0) == std::numeric_limits<std::int64_t>::max() ? next : rows.integer(0) + 1;
        }
        rows.reset();
        if (rc == SQLITE_DONE) {
            return true;
        }
        table.steppedOver = true;
        // A record whose own page reads but whose content does not (its overflow pages): passed over.
        if (!copiedAny && next == lastFailure) {
            // Say record 50 can be found but its content cannot be read. The first failure sets
            // `lastFailure` to 50 and the seek returns 50 again; the second pass copies nothing,
            // so `next` becomes 51. Without this the loop would never end.
            ++next;
        }
        lastFailure = next;
        const auto readable = nextReadable(seek, next);
        if (!readable) {
            return true;
        }
        next = std::max(*readable, next);
    }
}

} // namespace

bool SalvageOutcome::steppedOver() const {
    return std::any_of(tables.begin(), tables.end(), [](const SalvagedTable& t) { return t.steppedOver; });
}

// The program's own bookkeeping (its "qv_" tables) is not counted among the records.
std::int64_t SalvageOutcome::saved() const {
    std::int64_t total = 0;
    for (const auto& table : tables) {
        total += table.table.rfind("qv_", 0) == 0 ? 0 : table.saved;
    }
    return total;
}

std::int64_t SalvageOutcome::lost() const {
    std::int64_t total = 0;
    for (const auto& table : tables) {
        // An unknown loss adds nothing, so a total of 0 does not prove that all was saved;
        // steppedOver() tells whether anything was passed over.
        total += table.table.rfind("qv_", 0) == 0 ? 0 : table.lost.value_or(0);
    }
    return total;
}

SalvageOutcome salvage(const SalvageConnections& with) {
    sqlite3* db = with.writing;
    const std::string& damaged = with.damaged;
    const std::string& fresh = with.fresh;
    SalvageOutcome outcome;
    std::vector<TableSql> tables;
    std::vector<std::string> indexes;
    bool hasDerived = false;
    {
        Statement schema(with.reading,
                         "SELECT type, name, sql, tbl_name FROM " + damaged +
                             ".sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%'");
        int rc = SQLITE_ROW;
        while ((rc = schema.step()) == SQLITE_ROW) {
            // Asked by the name of the table an entry belongs to, so the indexes of a derived
            // table are left out with it.
            if (with.isDerived && with.isDerived(schema.textView(3))) {
                hasDerived = true;
                continue;
            }
            // What a virtual table holds is derived from the records and built again after a repair.
            if (schema.textView(0) == "table" && schema.textView(2).rfind("CREATE VIRTUAL TABLE", 0) != 0) {
                tables.push_back({schema.text(1), schema.text(2)});
            } else if (schema.textView(0) == "index") {
                indexes.push_back(schema.text(2));
            }
        }
        // Unlike damage in a table, this ends the salvage: tables could be missing without even a
        // name to report. No transaction is open yet, so there is nothing to roll back.
        if (rc != SQLITE_DONE) {
            outcome.error = "the list of its tables cannot be read: " + errorMessage(with.reading);
            return outcome;
        }
    }
    if (execute(db, "BEGIN") != SQLITE_OK) {
        outcome.error = errorMessage(db);
        return outcome;
    }
    // The callers fetch errorMessage(db) for the argument, and so before the ROLLBACK can replace
    // it.
    const auto failed = [&](std::string error) {
        outcome.error = std::move(error);
        execute(db, "ROLLBACK");
        return outcome;
    };
    for (const auto& [name, sql] : tables) {
        // The stored text names no database, and SQLite would create the table in the main one.
        // With `fresh` as "f", "CREATE TABLE orders (" becomes "CREATE TABLE f.orders ("; this
        // relies on the name standing there unquoted.
        if (execute(db, replaceAll(sql, "CREATE TABLE " + name, "CREATE TABLE " + fresh + "." + name)) !=
            SQLITE_OK) {
            return failed(errorMessage(db));
        }
        auto& table = outcome.tables.emplace_back(SalvagedTable{.table = name});
        std::string error;
        if (!copyTable(with, table, error)) {
            return failed(error);
        }
        if (table.steppedOver) {
            const auto counted = countedByKeys(with.reading, damaged, name);
            if (counted) {
                // With 120 records counted and 100 saved, 20 are lost. A key that leaves values
                // out can count fewer than were saved, hence the floor of 0.
                table.lost = std::max<std::int64_t>(0, *counted - table.saved);
            }
        } else {
            table.lost = 0;
        }
    }
    // Made after the rows are in, so each index is built in one go instead of being kept up with
    // every insert.
    for (const auto& sql : indexes) {
        std::string qualified = replaceAll(sql, "CREATE UNIQUE INDEX ", "CREATE UNIQUE INDEX " + fresh + ".");
        if (qualified == sql) {
            qualified = replaceAll(sql, "CREATE INDEX ", "CREATE INDEX " + fresh + ".");
        }
        if (execute(db, qualified) != SQLITE_OK) {
            return failed(errorMessage(db));
        }
    }
    // Built once the records are in place and before the COMMIT, so that a failure here takes the
    // copied tables back as well.
    if (hasDerived && with.buildDerived && !with.buildDerived(db, fresh)) {
        return failed("the full-text index could not be made anew: " + errorMessage(db));
    }
    if (execute(db, "COMMIT") != SQLITE_OK) {
        return failed(errorMessage(db));
    }
    outcome.ok = true;
    return outcome;
}

} // namespace qv::store
