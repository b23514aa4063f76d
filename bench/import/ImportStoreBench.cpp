// The store's side of `qv import`, measured beside the import itself (see README.md and run.sh).
//
//   bench_import_store ceiling FILE DIR   loads the links of FILE into a Locations table that has no
//                                         keys at all, in one transaction, then builds the keys:
//                                         the least an import of FILE could cost
//   bench_import_store unindexed QV FILE DIR runs `QV import FILE` in DIR, a data folder whose
//                                         file has no search index: what the import costs without it
//   bench_import_store writer QV FILE DIR runs `QV import FILE` in DIR and meanwhile, as another
//                                         window would, saves a location every 0.5 s in a session
//                                         of its own; prints how long each save waited
#include "import/ImportFile.h"
#include "import/KindDetection.h"
#include "shell/ErrorManager.h"
#include "store/SearchIndex.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "store/TableDefinition.h"
#include "support/PrintingPresenter.h"
#include "support/SyntheticCollection.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A data file with its tables but without the search index, which its sessions then do not keep.
bool withoutSearchIndex(const fs::path& directory) {
    bench::PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    store::TableUse useLocations(session.locations());
    store::TableUse useCategories(session.categories());
    if (!session.locations().ensureOpen() || !session.categories().ensureOpen()) {
        return false;
    }
    store::Transaction transaction(session);
    return store::SearchIndex::drop(session.connection(), session.schemaOf(store::StoreFile::Data)) &&
           transaction.commit();
}

int ceiling(const std::string& file, const fs::path& directory) {
    fs::create_directories(directory);
    if (!withoutSearchIndex(directory)) {
        return 1;
    }
    bench::PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    auto& locations = session.locations();
    store::TableUse use(locations);
    if (!locations.ensureOpen()) {
        return 1;
    }
    const auto& definition = locations.definition();
    const std::string schema = store::storeFileDefinition(definition.file).schemaAlias;
    for (const auto& key : definition.keys) {
        store::execute(session.connection(),
                       "DROP INDEX " + schema + "." + store::indexName(definition, key));
    }
    const auto started = Clock::now();
    import::ImportSettings settings;
    settings.fileName = file;
    settings.kind = import::HtmlDocument;
    settings.method = import::MakeBestGuess;
    import::ImportHooks hooks;
    hooks.showCompletion = false;
    hooks.batchTime = std::chrono::milliseconds(0);
    const auto outcome = import::ImportFile(session, settings, hooks).run();
    const double loaded = secondsSince(started);
    // The keys the store builds at the commit of a large transaction are there already; the others
    // and the search index are built here, in one transaction, and the log is cut back as after an
    // import.
    const auto keysStarted = Clock::now();
    {
        store::Transaction transaction(session);
        for (const auto& sql : store::createIndexSql(definition, schema)) {
            store::execute(session.connection(), sql);
        }
        if (!store::SearchIndex::drop(session.connection(), schema) ||
            !store::SearchIndex::createAndFill(session.connection(), schema)) {
            return 1;
        }
        if (!transaction.commit()) {
            return 1;
        }
        store::execute(session.connection(), "PRAGMA " + schema + ".wal_checkpoint(TRUNCATE)");
    }
    std::printf("ceiling: %ld links loaded without keys and the keys built in %.2f s"
                " (loading and the keys built at its commit %.2f s, the rest %.2f s), peak %.1f MB\n",
                outcome.added, secondsSince(started), loaded, secondsSince(keysStarted),
                bench::peakMemoryMegabytes());
    return outcome.status == import::ImportOutcome::Status::Finished ? 0 : 1;
}

pid_t startImport(const std::string& qv, const std::string& file, const fs::path& directory) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        std::freopen("/dev/null", "w", stdout);
        ::execl(qv.c_str(), qv.c_str(), "import", file.c_str(), "--kind", "html",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// One save as a location form makes it: a write transaction with one new location.
double saveOne(store::Session& session, int number, bool& saved) {
    const auto started = Clock::now();
    store::Transaction transaction(session);
    store::LocationsRecord record;
    record.Location = "http://saved.example/" + std::to_string(number);
    record.Category = "Saved";
    saved = transaction.active() && session.locations().insert(record) == store::StoreResult::Ok &&
            transaction.commit();
    return secondsSince(started);
}

int writer(const std::string& qv, const std::string& file, const fs::path& directory) {
    fs::create_directories(directory);
    bench::PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    auto& locations = session.locations();
    auto& categories = session.categories();
    store::TableUse useLocations(locations);
    store::TableUse useCategories(categories);
    {
        store::CategoriesRecord saved;
        saved.Category = "Saved";
        if (categories.insert(saved) != store::StoreResult::Ok) {
            return 1;
        }
    }
    const auto started = Clock::now();
    const pid_t child = startImport(qv, file, directory);
    std::vector<double> waits;
    std::vector<double> startedAt;
    int failed = 0;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        bool saved = false;
        startedAt.push_back(secondsSince(started));
        waits.push_back(saveOne(session, static_cast<int>(waits.size()), saved));
        failed += saved ? 0 : 1;
    }
    const double importSeconds = secondsSince(started);
    if (waits.empty()) {
        return 1;
    }
    const auto longest = std::max_element(waits.begin(), waits.end()) - waits.begin();
    std::vector<double> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    std::printf("writer: import %.2f s; %zu saves meanwhile, %d failed; a save took %.3f s (median),"
                " %.3f s (90th percentile), %.3f s at the longest (begun at %.1f s)\n",
                importSeconds, waits.size(), failed, sorted[sorted.size() / 2],
                sorted[sorted.size() * 9 / 10], sorted.back(), startedAt[static_cast<std::size_t>(longest)]);
    const bool importOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return importOk && failed == 0 ? 0 : 1;
}

} // namespace

// `qv import` into a data folder whose file has the tables and keys but no search index.
int unindexed(const std::string& qv, const std::string& file, const fs::path& directory) {
    fs::create_directories(directory);
    if (!withoutSearchIndex(directory)) {
        return 1;
    }
    const auto started = Clock::now();
    const pid_t child = startImport(qv, file, directory);
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return 1;
    }
    std::printf("unindexed: the same import without the search index in %.2f s\n", secondsSince(started));
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "ceiling") == 0) {
        return ceiling(argv[2], argv[3]);
    }
    if (argc == 5 && std::strcmp(argv[1], "unindexed") == 0) {
        return unindexed(argv[2], argv[3], argv[4]);
    }
    if (argc == 5 && std::strcmp(argv[1], "writer") == 0) {
        return writer(argv[2], argv[3], argv[4]);
    }
    std::fprintf(stderr,
                 "usage: bench_import_store ceiling FILE DIR | unindexed QV FILE DIR | writer QV FILE DIR\n");
    return 2;
}
