// Filter expressions of the query and report windows: parsed, compiled to SQL with bound values,
// and the SQL run against the real table layout. A compiled filter that SQLite refuses is a finding:
// the compiler must never emit text that does not parse, whatever the expression held.
#include "reports/FieldCatalog.h"
#include "reports/FilterCompiler.h"
#include "reports/FilterFunctions.h"
#include "reports/FilterParser.h"
#include "store/RecordLayout.h"
#include "store/Sqlite.h"
#include "store/TableDefinition.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

namespace {

// Compiles each input as a filter against two field catalogs and runs every accepted one on an
// in-memory SQLite database with one location and its category. The database is built on the first
// call and the same connection serves all later inputs, so set-up is paid for once per process.
// Any failure, in set-up, preparing or stepping, aborts, which the fuzzer reports as a finding.
sqlite3* database() {
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        sqlite3_open(":memory:", &opened);
        if (qv::reports::registerFilterFunctions(opened) != SQLITE_OK) {
            std::abort();
        }
        const auto& locations = qv::store::recordLayout<qv::store::LocationsRecord>().table;
        const auto& categories = qv::store::recordLayout<qv::store::CategoriesRecord>().table;
        for (const auto* table : {&locations, &categories}) {
            if (qv::store::execute(opened, qv::store::createTableSql(*table, "main")) != SQLITE_OK) {
                std::abort();
            }
        }
        qv::store::execute(opened, "INSERT INTO Locations (Location, Category, Category_key) VALUES "
                                   "('http://a.example/', 'News', 'news')");
        qv::store::execute(opened, "INSERT INTO Categories (Category, Category_key) VALUES ('News', 'news')");
        return opened;
    }();
    return db;
}

// The aliases T and c must match the names given to the catalogs below, since the compiled text
// refers to columns through them. The text follows WHERE directly, so an empty one would not
// prepare either.
void run(const qv::reports::CompiledFilter& filter) {
    const std::string sql = "SELECT count(*) FROM Locations AS T LEFT JOIN Categories AS c "
                            "ON c.Category_key = T.Category_key WHERE " +
                            filter.sql;
    qv::store::Statement statement(database(), sql);
    if (!statement.valid()) {
        std::abort();
    }
    // SQLite numbers its parameters from 1, and visit picks the bind call for the type each value
    // holds.
    int index = 1;
    for (const auto& value : filter.values) {
        std::visit([&](const auto& v) { statement.bind(index++, v); }, value);
    }
    const int rc = statement.step();
    // count(*) without grouping yields exactly one row, even when nothing matches, so any other
    // result is an error while the filter was evaluated.
    if (rc != SQLITE_ROW) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view expression(reinterpret_cast<const char*>(data), size);
    (void)qv::reports::parseFilter(expression);
    static const auto plain = qv::reports::FieldCatalog::forLocations("T");
    static const auto joined = qv::reports::FieldCatalog::forLocations("T", "c");
    for (const auto* catalog : {&plain, &joined}) {
        const auto compiled = qv::reports::compileFilter(expression, *catalog);
        // A refused expression is a normal outcome, but it must come with a message.
        if (compiled.ok()) {
            run(compiled.value());
        } else if (compiled.error().message.empty()) {
            std::abort();
        }
    }
    return 0;
}
