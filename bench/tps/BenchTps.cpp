// Reading the older record-store format and copying an old data folder into the new format.
//
//   bench_tps [SAMPLES_DIR]
//
// 1. BATCH10001.TPS read 100 times in a row, against opening it alone (the pages expanded and
//    their entries checked, no record decoded);
// 2. a generated file of 1 000 000 records of the same layout, read once, against the same open;
// 3. an old data folder of 100 000 locations copied into the new format, against writing the same
//    100 000 records into a fresh store without reading any old file.
#include "shell/ErrorManager.h"
#include "store/BulkInsert.h"
#include "store/OlderDataFolder.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/OlderDataFixtures.h"
#include "tps/TpsFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, so a change of the system time cannot distort a measurement.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Messages go to standard error, which keeps them out of the result lines on standard output, and
// the default answer lets a run go on without anyone at the keyboard.
class QuietPresenter final : public qv::shell::MessagePresenter {
public:
    qv::shell::MessageAnswer show(const qv::shell::MessageBoxRequest& request) override {
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return request.defaultAnswer;
    }
};

// A file that cannot be opened gives an empty vector, not an error; main tests for that.
std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens the file from memory and, unless `openOnly`, decodes every record; the records read.
std::size_t readAll(const std::vector<std::uint8_t>& bytes, bool openOnly) {
    // Parsing from bytes already in memory keeps disk reads out of the timing.
    auto opened = qv::tps::TpsFile::fromBytes(bytes, "bench.tps");
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().text.c_str());
        std::exit(1);
    }
    std::size_t records = 0;
    for (const auto& table : opened.value()->tables()) {
        if (openOnly) {
            // The table's own count gives the open-only run a number of records to report without
            // decoding one.
            records += table.recordCount;
            continue;
        }
        auto reader = opened.value()->records(table);
        qv::tps::Record record;
        while (reader.next(record)) {
            ++records;
        }
        // The loop ends on a failure as well as after the last record, so the error has to be
        // asked for. Stopping here keeps a partial read from being reported as a speed.
        if (reader.error()) {
            std::fprintf(stderr, "%s\n", reader.error()->text.c_str());
            std::exit(1);
        }
    }
    return records;
}

// Times the same bytes in two passes, first opened only and then fully decoded, and prints a line
// for each. The second pass opens the file too, so the difference between the two times is the
// cost of decoding.
void reportReads(const char* what, const std::vector<std::uint8_t>& bytes, int rounds) {
    for (const bool openOnly : {true, false}) {
        const auto start = Clock::now();
        std::size_t records = 0;
        for (int round = 0; round < rounds; ++round) {
            // Every round opens the file anew and the counts add up, so the rate covers the
            // records of all rounds together.
            records += readAll(bytes, openOnly);
        }
        const double seconds = secondsSince(start);
        std::printf("%-34s %-28s %9zu records %7.3f s %12.0f records/s\n", what,
                    openOnly ? "opened (pages checked)" : "read (every record decoded)", records, seconds,
                    static_cast<double>(records) / seconds);
    }
}

// Builds the image of a one-table file in memory. A record is 20 bytes: a 4-byte id at offset 0
// and 16 bytes of text at offset 4, and the row images below must keep to the same offsets.
std::vector<std::uint8_t> generatedBatch(std::uint32_t count) {
    qv::test::TpsWriter writer;
    qv::test::TpsTableLayout table;
    table.recordLength = 20;
    table.fields = {{qv::test::TpsLong, "BAT:ID", 0, 4}, {qv::test::TpsString, "BAT:VALUE", 4, 16}};
    table.keys = {{"BAT:BYID", 0x10, {0}}};
    writer.addTable(table);
    // Ids start at 1, and the number passed with a row is one ahead of its id: the first row is
    // given 2 and stores 1. The longest text for a million rows, "row 1000000", has 11 characters
    // and fits the 16 bytes.
    for (std::uint32_t i = 1; i <= count; ++i) {
        writer.addRow(
            1, {i + 1,
                qv::test::TpsRowImage(20).integer(0, 4, i).text(4, 16, "row " + std::to_string(i)).bytes(),
                {}});
    }
    return writer.build({.pageBytes = 3000, .fanout = 200});
}

std::vector<qv::test::OldLocation> oldLocations(int count) {
    std::vector<qv::test::OldLocation> locations;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // The values are matched to fields by position, so the empty ones must stay to hold their
        // places. For i = 400 the category is "Category 0", the rating 0 and the sixth value
        // 80035.
        locations.push_back({"https://site" + n + ".example/path/" + n,
                             "Site number " + n,
                             "Category " + std::to_string(i % 50),
                             i % 10,
                             "https",
                             80000 + i % 365,
                             0,
                             0,
                             {},
                             "Comments on site " + n,
                             {},
                             {},
                             {},
                             {},
                             {},
                             {},
                             "Information about site " + n});
    }
    return locations;
}

// Measures the copy of an old data folder, then the writing of the same locations straight into a
// new store, and prints both times on one line. Generating the locations and writing the old
// folder happen before the first clock starts.
void reportMigration(int count) {
    QuietPresenter presenter;
    qv::shell::ErrorManager errors(presenter);
    // The process id keeps runs at the same time apart; remove_all clears what an earlier process
    // with the same id may have left.
    const auto root = std::filesystem::temp_directory_path() / ("bench_tps-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "old");
    std::filesystem::create_directories(root / "direct");
    const auto locations = oldLocations(count);
    qv::test::OldDataFolder folder;
    folder.locations = locations;
    // The 50 categories match the i % 50 in oldLocations, so each location's category exists in
    // the folder.
    for (int c = 0; c < 50; ++c) {
        folder.categories.push_back({"Category " + std::to_string(c), "About category " + std::to_string(c)});
    }
    qv::test::writeOldDataFolder(root / "old", folder, qv::store::defaultOwnerPassword());

    // Setting up the OlderDataFolder counts towards the copy's time, as does the copy itself.
    auto start = Clock::now();
    qv::store::OlderDataFolder older(errors, root / "old", qv::store::defaultOwnerPassword());
    const auto outcome = older.copy(qv::store::defaultOwnerPassword());
    const double migration = secondsSince(start);
    // The time of a copy that did not complete would say nothing, so the benchmark ends here.
    if (outcome.status != qv::store::MigrationOutcome::Status::Copied) {
        std::fprintf(stderr, "copy failed: %s\n", outcome.error.c_str());
        std::exit(1);
    }

    start = Clock::now();
    {
        // The inner block destroys the transaction, the bulk insert, the session and the store, in
        // that order, before the clock is read, so the cost of closing them is part of the direct
        // time.
        qv::store::Store store(errors, {.directory = root / "direct"});
        qv::store::Session session(store);
        qv::store::TableUse use(session.locations());
        (void)session.locations().ensureOpen();
        const qv::store::BulkInsert bulk(session.locations());
        qv::store::Transaction transaction(session);
        // Only locations are written here; the old folder's 50 categories have no counterpart in
        // this run, which matters when the two times are compared.
        for (const auto& l : locations) {
            qv::store::LocationsRecord record;
            record.Location = l.location;
            record.Description = l.description;
            record.Category = l.category;
            record.Rating = l.rating;
            record.Keyword = l.keyword;
            record.LastVisit = l.lastVisit;
            record.Comments = l.comments;
            record.SiteInfo = l.siteInfo;
            (void)session.locations().copyIn(record);
        }
        (void)transaction.commit();
    }
    const double direct = secondsSince(start);
    std::printf("%-34s %9d locations %7.3f s  (peer: the same records written without an old file %.3f s)\n",
                "old data folder copied", count, migration, direct);
    std::filesystem::remove_all(root);
}

} // namespace

int main(int argc, char** argv) {
    // The first argument takes precedence over the folder in QV_TPS_SAMPLES.
    const std::filesystem::path samples = argc > 1 ? argv[1] : QV_TPS_SAMPLES;
    const auto batch = bytesOf(samples / "BATCH10001.TPS");
    // Empty stands for a missing, an unreadable and a zero-length file alike.
    if (batch.empty()) {
        std::fprintf(stderr, "no %s\n", (samples / "BATCH10001.TPS").c_str());
        return 1;
    }
    reportReads("BATCH10001.TPS, 100 times", batch, 100);
    const auto million = generatedBatch(1000000);
    // Megabytes here are units of 1 000 000 bytes, not of 1024 * 1024.
    std::printf("(generated file of 1 000 000 records: %.1f MB)\n",
                static_cast<double>(million.size()) / 1e6);
    reportReads("generated, 1 000 000 records", million, 1);
    reportMigration(100000);
    return 0;
}
