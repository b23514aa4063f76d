// Measures the export on a synthetic collection over 2 000 categories with fragments.
//
//   bench_export prepare DIR N                 builds the collection of N locations in DIR
//   bench_export run DIR TYPE ORDER [--site-info] [--rating] [--scan SECONDS]
//                                              one export into DIR/out/, one line of figures
//                                              (with --scan: its time against that of the scan)
//   bench_export scan DIR                      the ceiling: every column of every location read
//                                              in the table's stored order, no key at all
//
// run.sh beside this file prepares 100 000 and 1 000 000 locations and runs every form in both
// orders, each export in a process of its own so that the peak memory is that export's.

#include "export/ExportFile.h"
#include "shell/ErrorManager.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/PrintingPresenter.h"
#include "support/SyntheticCollection.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// With 1 000 000 locations this makes 500 in each category.
constexpr std::int64_t CategoryCount = 2000;

using bench::PrintingPresenter;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds one fragment, keyed by category and type, inside the transaction that the caller holds
// open.
void addFragment(store::Table<store::CatHtmlRecord>& fragments, const std::string& category,
                 const std::string& type, const std::string& html) {
    store::CatHtmlRecord record;
    record.Category = category;
    record.TypeOfHTML = type;
    record.HTMLtoAdd = html;
    (void)fragments.tryInsert(record);
}

// Writes the categories and their fragments in a single transaction, which ends before prepare
// starts the one for the locations.
void addCategories(store::Session& session, const bench::SyntheticCollection& collection) {
    auto& categories = session.categories();
    auto& fragments = session.catHtml();
    store::TableUse useCategories(categories);
    store::TableUse useFragments(fragments);
    store::Transaction transaction(session);
    // These two names get a category record and a fragment of every type, beside the numbered
    // categories below.
    for (const auto* special : {"_Before All", "_After All"}) {
        store::CategoriesRecord record;
        record.Category = special;
        (void)categories.tryInsert(record);
        for (const auto& type : store::fragmentTypes()) {
            addFragment(fragments, special, type, "<!-- " + std::string(special) + ": " + type + " -->");
        }
    }
    for (std::int64_t i = 0; i < CategoryCount; ++i) {
        store::CategoriesRecord record;
        record.Category = collection.categoryName(i);
        (void)categories.tryInsert(record);
        // Every category has fragments around its section, every tenth one of every type.
        for (const auto& type : store::fragmentTypes()) {
            // Categories 0, 10, 20 and so on, 200 of them, get every type. The other 1800 get just
            // the two types named here.
            if (i % 10 == 0 || type == "Before Category" || type == "After Category") {
                addFragment(fragments, record.Category.str(), type,
                            "<!-- " + type + " of " + record.Category.str() + " -->");
            }
        }
    }
    (void)transaction.commit();
}

// Builds the collection in two steps, categories first and then locations, and leaves it in the
// directory for later scan and run calls.
int prepare(const fs::path& directory, std::int64_t size) {
    fs::create_directories(directory);
    PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    const bench::SyntheticCollection collection{size};
    const auto started = Clock::now();
    addCategories(session, collection);
    auto& locations = session.locations();
    store::TableUse use(locations);
    if (!locations.ensureOpen()) {
        return 1;
    }
    // Building the keys of a large table wants a large cache; the export itself runs with the usual one.
    store::execute(session.connection(), "PRAGMA data.cache_size = -1048576");
    // One transaction around the whole loop spares a commit for each location.
    store::Transaction transaction(session);
    for (std::int64_t i = 0; i < size; ++i) {
        auto record = collection.location(i);
        // 7919 shares no factor with 2000, so any 2000 locations in a row cover each category
        // once. Locations 0, 1 and 2 go to categories 0, 1919 and 1838, which keeps the stored
        // order from being grouped by category.
        record.Category = collection.categoryName((i * 7919) % CategoryCount);
        (void)locations.tryInsert(record);
    }
    // A failed commit ends with code 1 and without the "prepared" line.
    if (!transaction.commit()) {
        return 1;
    }
    std::printf("prepared %lld locations in %s in %.1f s\n", static_cast<long long>(size), directory.c_str(),
                secondsSince(started));
    return 0;
}

// What no read of the whole table can beat: one statement over the table in its stored order that
// hands out every column of every row.
int scan(const fs::path& directory) {
    PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    auto& locations = session.locations();
    store::TableUse use(locations);
    if (!locations.ensureOpen()) {
        return 1;
    }
    std::string columns = "Id";
    // Runs parallel to the selected columns. Id takes position 0 and is not text, so column k of
    // the definition sits at k + 1 in both.
    std::vector<bool> isText{false};
    for (const auto& column : locations.definition().columns) {
        columns += ", " + column.name;
        isText.push_back(column.kind == store::ColumnKind::Text);
    }
    // Started after the table is open, so the figure covers preparing the statement and reading
    // the rows, as the export's figure leaves out opening too.
    const auto started = Clock::now();
    store::Statement rows(session.connection(), "SELECT " + columns + " FROM " + locations.qualifiedName());
    std::int64_t rowCount = 0;
    std::size_t bytes = 0;
    std::int64_t sum = 0;
    while (rows.step() == SQLITE_ROW) {
        ++rowCount;
        // Fetches each value, since stepping alone would leave the columns unread. Text adds its
        // length in bytes; every other kind is read as an integer.
        for (std::size_t column = 0; column < isText.size(); ++column) {
            const int index = static_cast<int>(column);
            isText[column] ? bytes += rows.textView(index).size() : sum += rows.integer(index);
        }
    }
    // Keeps the column layout of the line that run prints, so that the two can be compared. The
    // blank field stands where run puts its number of files.
    std::printf("%9lld  %-15s  %-11s  %-9s  %6.2f s  %7.1f MB  %6s       %8.1f MB of text\n",
                static_cast<long long>(rowCount), "stored-order scan", "(none)", "all", secondsSince(started),
                bench::peakMemoryMegabytes(), "", static_cast<double>(bytes) / 1e6);
    return 0;
}

// Runs one export and prints its figures. Opening the tables is timed apart from the export, and a
// scan time above zero adds the ratio of the two.
int run(const fs::path& directory, const std::string& type, const std::string& order, bool siteInfo,
        bool rating, double scanSeconds) {
    PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    auto& locations = session.locations();
    store::TableUse use(locations);
    store::TableUse useFragments(session.catHtml());
    auto started = Clock::now();
    // Opens both tables up front, so that their opening is not charged to the export.
    if (!locations.ensureOpen() || !session.catHtml().ensureOpen()) {
        return 1;
    }
    const double openSeconds = secondsSince(started);

    const auto outDirectory = directory / "out";
    // Emptied first, because the size printed below is the sum of all that lies in this folder.
    fs::remove_all(outDirectory);
    fs::create_directories(outDirectory);
    exporting::ExportSettings settings;
    const auto form = exporting::exportFormOf(type);
    // The bookmark form is tested before the first letter, so it gets its own name whatever its
    // type is called. Other types beginning with H give sites.htm and the rest sites.txt. front()
    // needs a type that is not empty.
    settings.fileName = (outDirectory / (form == exporting::ExportForm::BookmarkFile ? "bookmarks.html"
                                         : type.front() == 'H'                       ? "sites.htm"
                                                                                     : "sites.txt"))
                            .string();
    settings.type = type;
    settings.categories = exporting::AllCategories;
    settings.order = order;
    settings.siteInfo = siteInfo;
    settings.rating = rating;
    const shell::SystemClock clock;
    started = Clock::now();
    const auto outcome = exporting::ExportFile(session, settings, clock).run();
    const double exportSeconds = secondsSince(started);
    // Adds up the file sizes after the clock has been read, so this walk is not part of the export
    // time.
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(outDirectory)) {
        bytes += entry.file_size();
    }
    // Cuts the ratio to four characters without rounding: 1.999 becomes "1.99" and 12.345 becomes
    // "12.3". Without a scan time the text is empty, which also avoids dividing by zero.
    const std::string againstScan =
        scanSeconds > 0 ? "  " + std::to_string(exportSeconds / scanSeconds).substr(0, 4) + "x scan" : "";
    // The bookmark form is labelled "info" whatever the flags say. For the others, either flag
    // alone is enough for "info+rate".
    std::printf("%9lld  %-15s  %-11s  %-9s  %6.2f s  %7.1f MB  %6zu files %8.1f MB   (open %.2f s)%s\n",
                static_cast<long long>(outcome.locations), type.c_str(), order.c_str(),
                form == exporting::ExportForm::BookmarkFile ? "info"
                : siteInfo || rating                        ? "info+rate"
                                                            : "plain",
                exportSeconds, bench::peakMemoryMegabytes(), outcome.files.size(),
                static_cast<double>(bytes) / 1e6, openSeconds, againstScan.c_str());
    // Removes just the exported files. The collection stays, so one prepare serves many runs.
    fs::remove_all(outDirectory);
    return outcome.status == exporting::ExportOutcome::Status::Finished ? 0 : 1;
}

} // namespace

// prepare and scan take an exact number of arguments, while run accepts options after its three.
// Anything else falls through to the usage text and code 2.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "prepare") == 0) {
        return prepare(argv[2], std::atoll(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "scan") == 0) {
        return scan(argv[2]);
    }
    if (argc >= 5 && std::strcmp(argv[1], "run") == 0) {
        bool siteInfo = false;
        bool rating = false;
        double scanSeconds = 0;
        // Options may come in any order, and one that is not recognised is passed over silently.
        for (int i = 5; i < argc; ++i) {
            siteInfo = siteInfo || std::strcmp(argv[i], "--site-info") == 0;
            rating = rating || std::strcmp(argv[i], "--rating") == 0;
            // Takes the next argument as its value and steps past it. As the last argument it has
            // no value, so scanSeconds stays 0 and no ratio is printed.
            if (std::strcmp(argv[i], "--scan") == 0 && i + 1 < argc) {
                scanSeconds = std::atof(argv[++i]);
            }
        }
        return run(argv[2], argv[3], argv[4], siteInfo, rating, scanSeconds);
    }
    std::fprintf(stderr, "usage: bench_export prepare DIR N | scan DIR |"
                         " run DIR TYPE ORDER [--site-info] [--rating] [--scan SECONDS]\n");
    return 2;
}
