// Runs `qv check --all` over 2 000 stored locations on loopback web sites and reports its speed and
// any wrong verdict stored.
//
//   bench_check_all [--peer COMMAND]   with --peer, then runs COMMAND FILE on the same sites, FILE
//                                      listing the same addresses one a line after the line
//                                      "# LinkChecker URL list", and prints its time beside ours
#include "BenchSites.h"
#include "support/PrintingPresenter.h"

#include "shell/Clock.h"
#include "shell/ErrorManager.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

using namespace qv;

using bench::PrintingPresenter;

// Stores the one category first, outside the transaction, and then each link of the sites in a
// single transaction. The first record that is refused ends the filling before the commit, so true
// means that the whole collection is in place.
bool fillStore(store::Session& session, const bench::BenchSites& sites) {
    auto& categories = session.categories();
    auto& locations = session.locations();
    store::TableUse useCategories(categories);
    store::TableUse useLocations(locations);
    store::CategoriesRecord category;
    category.Category = "Bench";
    if (categories.insert(category) != store::StoreResult::Ok) {
        return false;
    }
    store::Transaction transaction(session);
    for (const auto& link : sites.links()) {
        store::LocationsRecord record;
        record.Location = link.location;
        record.Category = "Bench";
        if (locations.tryInsert(record) != store::StoreResult::Ok) {
            return false;
        }
    }
    return transaction.commit();
}

// Looks up each link by its address and compares what the check stored with what BenchSites
// expects. LastValidated must equal today as well, which shows that the check reached the record,
// because fillStore never sets that field. When the fetch fails, the other comparisons are skipped
// and the link counts as wrong.
std::size_t wrongVerdicts(store::Session& session, const bench::BenchSites& sites, int today) {
    auto& locations = session.locations();
    store::TableUse use(locations);
    std::size_t wrong = 0;
    for (const auto& link : sites.links()) {
        store::LocationsRecord key;
        key.Location = link.location;
        store::LocationsRecord record;
        const bool right =
            locations.fetch(store::LocationsKeys::K_Location, key, record) == store::StoreResult::Ok &&
            record.Validated == linkcheck::resultNumber(link.expected) &&
            record.MovedTo == link.expectedMovedTo && record.LastValidated == today;
        if (!right) {
            ++wrong;
            std::fprintf(stderr, "wrong: %s stored %d\n", link.location.c_str(), record.Validated);
        }
    }
    return wrong;
}

// The peer's run over the same addresses, in seconds.
double runPeer(const std::string& command, const bench::BenchSites& sites) {
    {
        // The inner block closes the stream, which writes out its buffer, before the peer opens
        // the list.
        std::ofstream list("peer-links.txt");
        list << "# LinkChecker URL list\n";
        for (const auto& link : sites.links()) {
            list << link.location << '\n';
        }
    }
    const auto started = std::chrono::steady_clock::now();
    // The command goes to the shell as it stands, so it may carry arguments of its own. Both files
    // have relative names and land in the scratch directory that main has made current.
    const int status = std::system((command + " peer-links.txt >peer-output.txt 2>&1").c_str());
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    std::printf("peer: %s, exit status %d (it reports the broken links with 1)\n", command.c_str(),
                WEXITSTATUS(status));
    return seconds.count();
}

} // namespace

int main(int argc, char** argv) {
    const std::string peer = argc == 3 && std::strcmp(argv[1], "--peer") == 0 ? argv[2] : "";
    // The program started through std::system inherits this environment, and a proxy named there
    // could draw the requests away from the loopback sites.
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    // With 2000 links on 50 hosts each host has 40, which is every one of the 20 kinds twice. That
    // makes 100 slow pages of one second each.
    const bench::BenchSites sites(50, 2000, std::chrono::seconds(1));
    if (!sites.listening()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.2 to 127.0.0.51\n");
        return 1;
    }
    const auto directory = std::filesystem::temp_directory_path() / "qv-bench-check-all";
    // An earlier run that returned early leaves its directory behind, and its stored locations
    // must not mix with the new ones.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory / "config");
    // The command line of qv names no directory, so the child depends on inheriting this variable
    // and the current directory set next.
    setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1);
    std::filesystem::current_path(directory);

    PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors);
    shell::SystemClock clock;
    {
        // This session ends with the block, before qv starts to work on the same files. The
        // verdicts are read through a new one.
        store::Session session(store);
        if (!fillStore(session, sites)) {
            return 1;
        }
    }
    const auto started = std::chrono::steady_clock::now();
    // The measured time includes starting the shell and the program. The status is in the form
    // that wait returns, so it is zero only after a normal exit with code 0.
    const int status = std::system((std::string(QV_PROGRAM) + " check --all").c_str());
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    store::Session session(store);
    const auto wrong = wrongVerdicts(session, sites, clock.today());

    std::printf("qv check --all: %zu stored locations on 50 hosts, exit status %d\n", sites.links().size(),
                WEXITSTATUS(status));
    std::printf("wall time: %.2f s\n", seconds.count());
    std::printf("links per second: %.1f\n", static_cast<double>(sites.links().size()) / seconds.count());
    std::printf("wrong verdicts: %zu\n", wrong);
    if (!peer.empty()) {
        const double peerSeconds = runPeer(peer, sites);
        std::printf("peer wall time: %.2f s, %.1f times ours\n", peerSeconds, peerSeconds / seconds.count());
    }
    // The process steps out of the directory before deleting it, so that it is not left with a
    // current directory that no longer exists.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(directory);
    // The peer's exit status and time are only printed and have no part in this result.
    return wrong == 0 && status == 0 ? 0 : 1;
}
