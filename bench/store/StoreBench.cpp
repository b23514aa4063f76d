// Measures the record store on synthetic collections: validating inserts in one transaction under a
// bulk insert (as the importers add large batches), full reads in each key order, fetches by key,
// and the size of the files.
//
//   bench_store [N ...]        (default: 10000 100000 1000000)

#include "shell/ErrorManager.h"
#include "store/BulkInsert.h"
#include "store/RecordLayout.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/StoreFileAccess.h"
#include "store/Table.h"
#include "store/TableDefinition.h"
#include "support/PrintingPresenter.h"
#include "support/SyntheticCollection.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

using bench::PrintingPresenter;

// Reads the steady clock, which does not jump when the system time is set, so a difference is
// always a true duration.
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The ceiling of a whole-record read: every record in the table's stored order through one
// statement, each filled into a record as a read in key order hands it out.
std::int64_t scanInStoredOrder(store::Session& session, store::Table<store::LocationsRecord>& locations) {
    // The select list is Id, Revision and then the table's columns in the order of the layout. The
    // loop below relies on the layout's fields standing in that same order.
    const auto& layout = store::recordLayout<store::LocationsRecord>();
    std::string columns = "Id, Revision";
    for (const auto& column : layout.table.columns) {
        columns += ", " + column.name;
    }
    store::Statement scan(session.connection(),
                          "SELECT " + columns + " FROM " + locations.qualifiedName() + " ORDER BY Id");
    store::LocationsRecord record;
    std::int64_t rows = 0;
    while (scan.step() == SQLITE_ROW) {
        record.identity.rowId = scan.integer(0);
        record.identity.revision = scan.integer(1);
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            // The two leading columns shift the fields: field 0 is in column 2, field 1 in column
            // 3.
            const int column = static_cast<int>(i) + 2;
            const auto& field = layout.fields[i];
            // A field without an integer setter is a text field and is filled through setText.
            if (field.setInteger != nullptr) {
                field.setInteger(record, scan.integer(column));
            } else {
                field.setText(record, scan.textView(column));
            }
        }
        ++rows;
    }
    // The caller divides this count by the elapsed time, so the building of the statement is part
    // of the measured scan.
    return rows;
}

// The read in key order on two cores, as far as the store library allows it: a second connection
// opened on the same snapshot (sqlite3_snapshot_open) reads the key's order on another thread while
// this one reads the whole table in its stored order into memory; the rows are then handed out in
// key order, each filled into a record. Returns the rows handed out, or -1 when the library could
// not share the snapshot.
std::int64_t readOnTwoConnections(store::Store& store, store::Session& session,
                                  store::Table<store::LocationsRecord>& locations, int key) {
    const auto& layout = store::recordLayout<store::LocationsRecord>();
    const auto& definition = layout.table;
    const std::string schema = session.schemaOf(definition.file);
    sqlite3* db = session.connection();
    // In SQLite a plain BEGIN does not yet fix what the transaction sees; the first read does. The
    // count over sqlite_master is that read, and its result is not needed.
    if (store::execute(db, "BEGIN") != SQLITE_OK ||
        store::execute(db, "SELECT count(*) FROM " + schema + ".sqlite_master") != SQLITE_OK) {
        return -1;
    }
    sqlite3_snapshot* snapshot = nullptr;
    // SQLite hands out a snapshot only for a database in WAL mode. On failure the transaction is
    // ended and the caller gets -1.
    if (sqlite3_snapshot_get(db, schema.c_str(), &snapshot) != SQLITE_OK) {
        store::execute(db, "ROLLBACK");
        return -1;
    }
    // The thread writes order and shared, and this function looks at them only after the join, so
    // neither needs a lock.
    std::vector<std::int64_t> order;
    bool shared = false;
    std::thread keyReader([&] {
        sqlite3* second = nullptr;
        // The second connection starts on an empty database in memory and gets the data file
        // attached under the same schema name as on the first. SQLITE_OPEN_URI lets the attached
        // name be a URI, and SQLITE_OPEN_NOMUTEX is enough because the connection stays on this
        // one thread.
        sqlite3_open_v2(":memory:", &second, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        const auto path = store.directory() / store::storeFileDefinition(definition.file).fileName;
        // The order of the conditions counts: the file must be attached before its schema can be
        // named, and sqlite3_snapshot_open needs the open transaction that BEGIN gives. If one of
        // them fails, shared stays false and the order stays empty.
        if (store::attachStoreFile(second, store::fileUri(path, store::AccessMode::ReadWrite), schema,
                                   store.dataKey()) &&
            store::execute(second, "BEGIN") == SQLITE_OK &&
            sqlite3_snapshot_open(second, schema.c_str(), snapshot) == SQLITE_OK) {
            shared = true;
            const auto& wanted = definition.keys[static_cast<std::size_t>(key)];
            // A key may leave out records by a condition; an empty one means no WHERE clause.
            // Records left out here are still read into memory by the other connection but are not
            // handed out.
            const auto where = store::excludesEmptyCondition(definition, wanted);
            store::Statement ids(second, "SELECT Id FROM " + schema + "." + definition.sqlName +
                                             (where.empty() ? std::string() : " WHERE " + where) +
                                             store::orderByClause(definition, wanted, false));
            while (ids.step() == SQLITE_ROW) {
                order.push_back(ids.integer(0));
            }
        }
        // The ids statement went out of scope with the block above, so nothing is still reading
        // when the transaction ends and the connection closes.
        store::execute(second, "ROLLBACK");
        sqlite3_close_v2(second);
    });
    // The rows kept as their fields one after another, found by id.
    std::string columns = "Id, Revision";
    for (const auto& column : definition.columns) {
        columns += ", " + column.name;
    }
    // All records share one buffer. Each value is a length of four bytes followed by its
    // characters, so "news" takes eight bytes. The vector beside it maps an id to the offset where
    // its record starts.
    std::vector<char> rows;
    std::vector<std::size_t> where;
    {
        store::Statement scan(db, "SELECT " + columns + " FROM " + locations.qualifiedName());
        while (scan.step() == SQLITE_ROW) {
            const auto id = static_cast<std::size_t>(scan.integer(0));
            // The vector is indexed by id and grows to twice the id plus one: id 10 makes 21
            // entries, so ids up to 20 need no further growth. Entries of ids that were not met
            // hold SIZE_MAX.
            if (where.size() <= id) {
                where.resize(id * 2 + 1, SIZE_MAX);
            }
            where[id] = rows.size();
            // Starts at column 1, the Revision, as the id is already the index. Integers are kept
            // as text as well, so every value has the same form and is parsed when it is handed
            // out.
            for (int column = 1; column < static_cast<int>(layout.fields.size()) + 2; ++column) {
                const auto text = scan.textView(column);
                const auto length = static_cast<std::uint32_t>(text.size());
                rows.insert(rows.end(), reinterpret_cast<const char*>(&length),
                            reinterpret_cast<const char*>(&length) + sizeof length);
                rows.insert(rows.end(), text.begin(), text.end());
            }
        }
    }
    // The join must come first: the thread still uses the snapshot until it ends, and its results
    // may be read only afterwards. Then the snapshot is freed and the first connection's read
    // transaction ended.
    keyReader.join();
    sqlite3_snapshot_free(snapshot);
    store::execute(db, "ROLLBACK");
    // The table has been read in vain in this case; without the shared snapshot the order could
    // belong to another state of the file.
    if (!shared) {
        return -1;
    }
    store::LocationsRecord record;
    std::int64_t handedOut = 0;
    for (const auto id : order) {
        // Both connections read the same snapshot, so an id in the order also has its record in
        // the buffer.
        const char* at = rows.data() + where[static_cast<std::size_t>(id)];
        // Returns the value at the current position and moves on to the next, so the calls must
        // follow the order of storing: the Revision first, then the fields. The length is copied
        // with memcpy because it may start at an address that is not aligned for an integer.
        const auto field = [&] {
            std::uint32_t length = 0;
            std::memcpy(&length, at, sizeof length);
            const std::string_view text(at + sizeof length, length);
            at += sizeof length + length;
            return text;
        };
        record.identity.rowId = id;
        // atoll needs a terminating zero, which a view into the buffer does not have, hence the
        // copy into a string.
        record.identity.revision = std::atoll(std::string(field()).c_str());
        for (const auto& member : layout.fields) {
            const auto text = field();
            if (member.setInteger != nullptr) {
                member.setInteger(record, std::atoll(std::string(text).c_str()));
            } else {
                member.setText(record, text);
            }
        }
        ++handedOut;
    }
    return handedOut;
}

// Fills a new store with the collection of this size, then measures the inserts, the reads in key
// order, the fetches, the list of ids, the files and last the read on two connections. The steps
// share one store, so the reads work on what the inserts left behind.
void run(std::int64_t size) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("qv-bench-store-" + std::to_string(size));
    // The directory's name depends on the size alone, so files left by an earlier run with that
    // size are removed before they can be opened or counted.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    auto& categories = session.categories();
    auto& locations = session.locations();
    store::TableUse useCategories(categories);
    store::TableUse useLocations(locations);
    const bench::SyntheticCollection collection{size};

    {
        // The categories are committed in a transaction of their own before the clock starts,
        // since a location needs a stored category.
        store::Transaction transaction(session);
        for (std::int64_t i = 0; i < collection.categoryCount(); ++i) {
            store::CategoriesRecord category;
            category.Category = collection.categoryName(i);
            (void)categories.tryInsert(category);
        }
        (void)transaction.commit();
    }

    // The clock runs until the block below has ended, so the time includes making the records, the
    // commit and the end of the bulk insert.
    auto started = Clock::now();
    std::int64_t added = 0;
    double commitSeconds = 0;
    {
        // Declared before the transaction and therefore destroyed after it: the bulk insert is
        // still in force while the transaction commits.
        store::BulkInsert bulk(locations);
        store::Transaction transaction(session);
        for (std::int64_t i = 0; i < size; ++i) {
            auto record = collection.location(i);
            // Counts the accepted records only, so the printed number falls below N when the store
            // refuses some.
            added += locations.tryInsert(record) == store::StoreResult::Ok ? 1 : 0;
        }
        // The commit is timed separately but is also part of the total, so the two figures must
        // not be added.
        const auto committing = Clock::now();
        (void)transaction.commit();
        commitSeconds = seconds(committing);
    }
    const double insertSeconds = seconds(started);
    std::printf("N=%lld  validating inserts: %lld in %.2f s = %.0f per second (commit with keys %.2f s); "
                "peak memory so far: %.1f MB\n",
                static_cast<long long>(size), static_cast<long long>(added), insertSeconds,
                static_cast<double>(added) / insertSeconds, commitSeconds, bench::peakMemoryMegabytes());

    // The machine's speed drifts during a run: each read is measured right after a scan of its own.
    const char* const keyNames[] = {"K_Location",         "K_Description", "K_Category",
                                    "K_CategoryLocation", "K_Rating",      "K_Keyword"};
    // The number of the key is also the index into the names above, so their order must follow the
    // numbering of the table's keys.
    for (int key = 0; key < 6; ++key) {
        started = Clock::now();
        const auto scanned = scanInStoredOrder(session, locations);
        const double ceiling = static_cast<double>(scanned) / seconds(started);
        // The clock starts before the cursor is made, so the cost of starting the read counts too.
        // At 300000 rows per second against a scan of 400000 the line ends in 75 % of it.
        started = Clock::now();
        auto cursor = locations.read({.key = key});
        store::LocationsRecord record;
        std::int64_t rows = 0;
        while (cursor.next(record)) {
            ++rows;
        }
        const double rate = static_cast<double>(rows) / seconds(started);
        std::printf("N=%lld  read in %-19s %lld rows, %.0f rows per second; stored-order scan just before: "
                    "%.0f rows per second; %.0f %% of it\n",
                    static_cast<long long>(size), keyNames[key], static_cast<long long>(rows), rate, ceiling,
                    100.0 * rate / ceiling);
    }

    constexpr int fetches = 100000;
    started = Clock::now();
    int found = 0;
    for (int i = 0; i < fetches; ++i) {
        // Jumping by 7919 keeps neighbouring fetches apart: with 10000 records the indexes run 0,
        // 7919, 5838. As 7919 is prime and divides none of the default sizes, every record is
        // visited before one repeats. Making the wanted record is part of the measured time.
        auto wanted = collection.location((static_cast<std::int64_t>(i) * 7919) % size);
        store::LocationsRecord record;
        found += locations.fetch(store::LocationsKeys::K_Location, wanted, record) == store::StoreResult::Ok;
    }
    const double fetchSeconds = seconds(started);
    std::printf("N=%lld  fetch by K_Location: %d of %d in %.2f s = %.0f per second\n",
                static_cast<long long>(size), found, fetches, fetchSeconds, fetches / fetchSeconds);

    started = Clock::now();
    // Measures getting the ids alone in the order of the key, without filling records.
    const auto ids = locations.orderedIds({.key = store::LocationsKeys::K_Description});
    std::printf("N=%lld  ordered ids (list reset): %zu in %.3f s\n", static_cast<long long>(size), ids.size(),
                seconds(started));

    // Adds up everything in the directory, side files included. File sizes are given in units of a
    // million bytes, peak memory in units of 1024 kilobytes.
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        bytes += entry.file_size();
    }
    std::printf("N=%lld  files: %.1f MB   peak memory: %.1f MB\n", static_cast<long long>(size),
                static_cast<double>(bytes) / 1e6, bench::peakMemoryMegabytes());

    // Last, as it holds every row in memory at once, which the store's own reads never do.
    for (const int key : {store::LocationsKeys::K_Location, store::LocationsKeys::K_Description}) {
        // Measured like the reads above, with a scan of its own just before, so that the
        // percentages can be compared with theirs.
        started = Clock::now();
        const auto scanned = scanInStoredOrder(session, locations);
        const double ceiling = static_cast<double>(scanned) / seconds(started);
        started = Clock::now();
        // A result of -1 is printed as it is and makes the rate negative, which marks a run that
        // could not share the snapshot.
        const auto rows = readOnTwoConnections(store, session, locations, key);
        const double rate = static_cast<double>(rows) / seconds(started);
        std::printf("N=%lld  two connections on one snapshot, %-19s %lld rows, %.0f rows per second; "
                    "stored-order scan just before: %.0f rows per second; %.0f %% of it\n",
                    static_cast<long long>(size), keyNames[key], static_cast<long long>(rows), rate, ceiling,
                    100.0 * rate / ceiling);
    }

    // A peak never falls again within a process, so this figure, like the earlier ones, also
    // covers the sizes run before.
    std::printf("N=%lld  peak memory with the reads on two connections: %.1f MB\n\n",
                static_cast<long long>(size), bench::peakMemoryMegabytes());
    std::fflush(stdout);
    std::filesystem::remove_all(directory);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoll(argv[i]));
    }
    // Without arguments the sizes rise, which keeps the peak memory of a small collection from
    // being hidden by a larger one before it.
    if (sizes.empty()) {
        sizes = {10000, 100000, 1000000};
    }
    for (const auto size : sizes) {
        run(size);
    }
    return 0;
}
