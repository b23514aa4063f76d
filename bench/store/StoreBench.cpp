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
#include "store/Table.h"
#include "support/PrintingPresenter.h"
#include "support/SyntheticCollection.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

using bench::PrintingPresenter;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The ceiling of a whole-record read: every record in the table's stored order through one
// statement, each filled into a record as a read in key order hands it out.
std::int64_t scanInStoredOrder(store::Session& session, store::Table<store::LocationsRecord>& locations) {
    // The layout's fields and the table's columns run in the same order, and this scan depends on
    // it to match a value with its field.
    const auto& layout = store::recordLayout<store::LocationsRecord>();
    std::string columns = "Id, Revision";
    for (const auto& column : layout.table.columns) {
        columns += ", " + column.name;
    }
    store::Statement scan(session.connection(),
                          "SELECT " + columns + " FROM " + locations.qualifiedName() + " ORDER BY Id");
    store::LocationsRecord record;
    std::int64_t rows = 0;
    // Any result other than a row ends the loop, an error as well as the end of the table, so the
    // count covers the rows actually read.
    while (scan.step() == SQLITE_ROW) {
        record.identity.rowId = scan.integer(0);
        record.identity.revision = scan.integer(1);
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            // Id and Revision take columns 0 and 1, so field 0 is in column 2 and field 5 in
            // column 7.
            const int column = static_cast<int>(i) + 2;
            const auto& field = layout.fields[i];
            // A field without an integer setter is filled as text.
            if (field.setInteger != nullptr) {
                field.setInteger(record, scan.integer(column));
            } else {
                field.setText(record, scan.textView(column));
            }
        }
        ++rows;
    }
    return rows;
}

// Runs all measurements for one size in a directory of its own: categories, inserts, reads by key,
// fetches, ordered ids and file sizes. The later steps read what the inserts stored, so their
// order matters.
void run(std::int64_t size) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("qv-bench-store-" + std::to_string(size));
    // Files left from an interrupted run of the same size would make the inserts meet records that
    // are already there.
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
        store::Transaction transaction(session);
        // The categories are stored and committed before the clock starts, so the insert time
        // covers locations only.
        for (std::int64_t i = 0; i < collection.categoryCount(); ++i) {
            store::CategoriesRecord category;
            category.Category = collection.categoryName(i);
            (void)categories.tryInsert(category);
        }
        (void)transaction.commit();
    }

    auto started = Clock::now();
    std::int64_t added = 0;
    double commitSeconds = 0;
    {
        // Declared before the transaction and therefore destroyed after it, so the bulk insert is
        // still in force during the commit.
        store::BulkInsert bulk(locations);
        store::Transaction transaction(session);
        for (std::int64_t i = 0; i < size; ++i) {
            auto record = collection.location(i);
            // A refused record is not counted, and the rate below is worked out from the records
            // added, not from the size asked for.
            added += locations.tryInsert(record) == store::StoreResult::Ok ? 1 : 0;
        }
        // The commit gets a clock of its own but stays part of the insert time as well, so the two
        // figures must not be added together.
        const auto committing = Clock::now();
        (void)transaction.commit();
        commitSeconds = seconds(committing);
    }
    const double insertSeconds = seconds(started);
    std::printf("N=%lld  validating inserts: %lld in %.2f s = %.0f per second (commit with keys %.2f s)\n",
                static_cast<long long>(size), static_cast<long long>(added), insertSeconds,
                static_cast<double>(added) / insertSeconds, commitSeconds);

    // The machine's speed drifts during a run: each read is measured right after a scan of its own.
    const char* const keyNames[] = {"K_Location",         "K_Description", "K_Category",
                                    "K_CategoryLocation", "K_Rating",      "K_Keyword"};
    // The number serves both as the key passed to the read and as the index into keyNames, so the
    // names must stand in the order of the store's key numbers.
    for (int key = 0; key < 6; ++key) {
        started = Clock::now();
        const auto scanned = scanInStoredOrder(session, locations);
        const double ceiling = static_cast<double>(scanned) / seconds(started);
        started = Clock::now();
        // Opening the cursor falls within the measured time, so any sorting or preparation done
        // there counts against the read.
        auto cursor = locations.read({.key = key});
        store::LocationsRecord record;
        std::int64_t rows = 0;
        while (cursor.next(record)) {
            ++rows;
        }
        // The last figure printed sets this rate against the scan: 600000 rows per second after a
        // scan at 800000 gives 75 %.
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
        // Steps through the collection in strides of 7919 to scatter the fetches: for 10000
        // records the indexes begin 0, 7919, 5838, 3757. As 7919 is prime, no index repeats before
        // all have been used, unless the size is a multiple of it. Making the wanted record is
        // part of the measured time.
        auto wanted = collection.location((static_cast<std::int64_t>(i) * 7919) % size);
        store::LocationsRecord record;
        found += locations.fetch(store::LocationsKeys::K_Location, wanted, record) == store::StoreResult::Ok;
    }
    const double fetchSeconds = seconds(started);
    std::printf("N=%lld  fetch by K_Location: %d of %d in %.2f s = %.0f per second\n",
                static_cast<long long>(size), found, fetches, fetchSeconds, fetches / fetchSeconds);

    started = Clock::now();
    // Only the ids are asked for here, and they are all held in memory at once.
    const auto ids = locations.orderedIds({.key = store::LocationsKeys::K_Description});
    std::printf("N=%lld  ordered ids (list reset): %zu in %.3f s\n", static_cast<long long>(size), ids.size(),
                seconds(started));

    // Adds up every file in the directory while the session is still open, so files the database
    // keeps beside its main one, such as a log, are included. A megabyte is 1000000 bytes in this
    // figure.
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        bytes += entry.file_size();
    }
    std::printf("N=%lld  files: %.1f MB   peak memory: %.1f MB\n\n", static_cast<long long>(size),
                static_cast<double>(bytes) / 1e6, bench::peakMemoryMegabytes());
    // Output to a file or pipe is held in a buffer, so this shows the results of one size before
    // the next, perhaps much longer, run begins.
    std::fflush(stdout);
    std::filesystem::remove_all(directory);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoll(argv[i]));
    }
    // The default sizes apply only when no argument is given; otherwise the sizes run in the order
    // they were named.
    if (sizes.empty()) {
        sizes = {10000, 100000, 1000000};
    }
    for (const auto size : sizes) {
        run(size);
    }
    return 0;
}
