// Times the search for duplicates on a large collection of which one location in twenty is another
// spelling of the one before it (the other scheme, "www.", a trailing "/", a default document or a
// tracking parameter). The collection is built by a child process, so that the peak memory is that
// of the search alone.
//
//   bench_duplicates [N]        (default: 1000000)

#include "locations/DuplicateFinder.h"
#include "shell/ErrorManager.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/PrintingPresenter.h"
#include "support/SyntheticCollection.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

// Both bounds are exclusive, and a run also misses them when the search itself reports failure.
constexpr double GoalSeconds = 5.0;
constexpr double GoalMegabytes = 300.0;
// Indexes 19, 39, 59 and so on are rewritten. Index 0 is not among them, so there is always a
// previous address to vary.
constexpr std::int64_t DuplicateEvery = 20;

// Another way of writing a synthetic address, which names the same site.
std::string variant(const std::string& location, std::int64_t index) {
    const bool secure = location.starts_with("https://");
    const std::string rest = location.substr(secure ? 8 : 7);
    // The index counts duplicates, not locations, so the five spellings take turns.
    switch (index % 5) {
    case 0:
        return (secure ? "http://" : "https://") + rest;
    case 1:
        return (secure ? "https://www." : "http://www.") + rest;
    case 2:
        return location + "/";
    case 3:
        return location + "/index.html";
    default:
        return location + "?utm_source=bench&utm_medium=mail";
    }
}

// Fills the store through a callback that sees each record before it is stored and may change its
// address. The callback keeps a reference to previous, which outlives the call to fillStore.
bool fill(store::Session& session, std::int64_t size) {
    std::string previous;
    return bench::fillStore(session, bench::SyntheticCollection{size},
                            [&previous](std::int64_t index, store::LocationsRecord& record) {
                                if (index % DuplicateEvery == DuplicateEvery - 1) {
                                    // Dividing by 20 turns 19, 39 and 59 into 0, 1 and 2. The raw
                                    // index would leave 4 modulo 5 each time and give only the
                                    // tracking parameter.
                                    record.Location = variant(previous, index / DuplicateEvery);
                                }
                                // Must follow the replacement above: taken earlier, previous would
                                // hold the record's own address and not that of its neighbour.
                                previous = record.Location.str();
                            });
}

// Forks before main opens its own store, because an SQLite connection must not be carried across a
// fork.
bool buildInChild(const std::filesystem::path& directory, std::int64_t size) {
    const pid_t child = fork();
    if (child == 0) {
        bench::PrintingPresenter presenter;
        shell::ErrorManager errors(presenter);
        store::Store store(errors, {.directory = directory});
        store::Session session(store);
        // _Exit skips destructors and exit handlers, and does not flush output buffers copied from
        // the parent. Whatever must reach the disk has to be written by the time fill returns.
        std::_Exit(fill(session, size) ? 0 : 1);
    }
    int status = 0;
    // The test for child > 0 comes first, as waitpid with -1 would wait for any child. A child
    // ended by a signal counts as a failure too.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t size = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const auto directory =
        std::filesystem::temp_directory_path() / ("qv-bench-duplicates-" + std::to_string(size));
    // Clears what an interrupted run of the same size may have left behind.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const auto building = Clock::now();
    if (!buildInChild(directory, size)) {
        std::fprintf(stderr, "the collection could not be built\n");
        return 1;
    }
    std::printf("N=%lld  collection built in %.1f s\n", static_cast<long long>(size),
                std::chrono::duration<double>(Clock::now() - building).count());

    bench::PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    locations::DuplicateFinder finder(session);
    std::vector<locations::DuplicateGroup> groups;
    const auto started = Clock::now();
    const bool found = finder.find(groups);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Read straight after the search, before anything else can raise the peak.
    const double megabytes = bench::peakMemoryMegabytes();
    std::size_t members = 0;
    for (const auto& group : groups) {
        members += group.members.size();
    }
    // "SLOW" and exit code 1 therefore also stand for too much memory or a failed search, not just
    // for time.
    const bool met = found && seconds < GoalSeconds && megabytes < GoalMegabytes;
    std::printf("N=%lld  find duplicates %7.3f s  peak %.0f MB  %zu groups, %zu locations  %s\n",
                static_cast<long long>(size), seconds, megabytes, groups.size(), members,
                met ? "ok" : "SLOW");
    std::filesystem::remove_all(directory);
    return met ? 0 : 1;
}
