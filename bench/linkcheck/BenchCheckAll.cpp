// Runs `qv check --all` over 2 000 stored locations on loopback web sites and reports its speed, any
// wrong verdict stored, the most requests one host answered at once and the requests per host and
// second.
//
//   bench_check_all [--tuned JOBS PERHOST] [--peer COMMAND]
//     --tuned  runs it a second time with these limits of section "LinkTest"
//     --peer   then runs COMMAND FILE on the same sites, FILE listing the same addresses one a line
//              after the line "# LinkChecker URL list"; COMMAND writes its verdicts as CSV with the
//              columns "urlname" and "valid" (LinkChecker's -o csv -v), which are checked too
#include "BenchSites.h"
#include "support/PrintingPresenter.h"

#include "shell/Clock.h"
#include "shell/ErrorManager.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace qv;

using bench::PrintingPresenter;

// The category is inserted before the transaction opens, and the links then go in as one batch
// naming that category. The first insert that does not return Ok ends the function before commit()
// is reached, and runOurs() then reports a run with status 1 instead of measuring a half-filled
// store.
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

// Looks every address up again by its location and compares what is stored with what BenchSites
// expects. An address counts once, however many of its fields differ, so the result lies between 0
// and the number of links.
std::size_t wrongVerdicts(store::Session& session, const bench::BenchSites& sites, int today) {
    auto& locations = session.locations();
    store::TableUse use(locations);
    std::size_t wrong = 0;
    for (const auto& link : sites.links()) {
        store::LocationsRecord key;
        key.Location = link.location;
        store::LocationsRecord record;
        // fetch() has to come first because it fills the record that the other comparisons read;
        // when it fails, && stops there and the address counts as wrong. The date shows that the
        // verdict was stored by a check made today.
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

// One field after another of a CSV file separated by ';', with quoted fields that may hold breaks.
std::vector<std::vector<std::string>> csvRecords(std::istream& in) {
    // Starting with one record that holds one empty field means back() is valid from the first
    // character on. The price is a last record of one empty field when the text ends in a line
    // break: a;"b;c" and a break give {a, b;c} and {""}. Callers have to tolerate that record.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (char ch; in.get(ch);) {
        // Taken anew for each character, because adding to `records` may move its elements and
        // leave an older reference dangling.
        auto& record = records.back();
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote. peek() looks at the
            // second without consuming it and get() then takes it, so "a""b" is read as a"b and
            // the field stays open.
            if (ch == '"' && in.peek() == '"') {
                record.back() += static_cast<char>(in.get());
            } else if (ch == '"') {
                quoted = false;
            } else {
                record.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ';') {
            record.emplace_back();
        } else if (ch == '\n') {
            // The 1 is the size of the new record: it begins with one empty field, which keeps
            // record.back() valid for the next character.
            records.emplace_back(1);
        } else {
            record.back() += ch;
        }
    }
    return records;
}

// The peer's verdicts, from its CSV output ("urlname" and "valid" columns), against the expected.
std::size_t peerWrongVerdicts(const bench::BenchSites& sites, const std::string& output) {
    // When the file cannot be opened the map stays empty, and every address then counts as wrong.
    std::ifstream in(output);
    std::map<std::string, bool> valid;
    std::size_t urlColumn = 0;
    // npos means that the header has not been met. Records before it are passed over, whatever
    // they hold.
    std::size_t validColumn = std::string::npos;
    for (const auto& record : csvRecords(in)) {
        // The header is recognised by its first field, which is why urlColumn can stay 0. Only the
        // place of "valid" is searched for, so the peer may put other columns before or after it.
        if (!record.empty() && record[0] == "urlname") {
            validColumn =
                static_cast<std::size_t>(std::find(record.begin(), record.end(), "valid") - record.begin());
        } else if (validColumn != std::string::npos && record.size() > validColumn) {
            // A later row for the same address replaces the earlier one. Any text other than
            // "True" counts as not valid.
            valid[record[urlColumn]] = record[validColumn] == "True";
        }
    }
    std::size_t wrong = 0;
    for (const auto& link : sites.links()) {
        const auto found = valid.find(link.location);
        // The whole || expression is the condition of the ?:, so an address adds 1 when it is
        // missing or when its verdict differs. Only passed or not passed is compared here; the
        // target of a redirect is not.
        wrong +=
            found == valid.end() || found->second != (link.expected == linkcheck::LinkResult::Passed) ? 1 : 0;
    }
    return wrong;
}

// One row of the printed table. measure() fills everything except `wrong`, which the caller sets
// afterwards, since our verdicts are read from the store and the peer's from its CSV.
struct RunFigures {
    std::string name;
    double seconds = 0;
    std::size_t wrong = 0;
    std::size_t peak = 0;
    bench::BenchSites::Rates rates;
    int status = 0;
};

// Runs one program against the sites and gathers its figures. The sites' records are cleared
// first, so the peak and the rates belong to this run alone, and they are read before a later run
// clears them again. `started` serves both as the start of the wall time and as second 0 for
// rates().
template <typename Run> RunFigures measure(const std::string& name, bench::BenchSites& sites, Run run) {
    RunFigures figures;
    figures.name = name;
    sites.clearRecords();
    const auto started = std::chrono::steady_clock::now();
    figures.status = run();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    figures.seconds = seconds.count();
    figures.peak = sites.peakOnOneHost();
    figures.rates = sites.rates(started, figures.seconds);
    return figures;
}

// `qv check --all` over a fresh store of the addresses, with the limits of `ini` ("" for the defaults).
RunFigures runOurs(const std::string& name, const std::string& ini, bench::BenchSites& sites,
                   const std::filesystem::path& directory) {
    const auto data = directory / "data";
    // Each run starts from an empty data folder; otherwise the tuned run would meet the locations
    // and verdicts left by the first one.
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    // Neither the Store below nor the command is given a folder. The command inherits this working
    // directory from the process.
    std::filesystem::current_path(data);
    {
        // The block closes the file, and so flushes it, before the command is started. Opening it
        // also empties it, so limits written for an earlier run do not carry over. main() has
        // already made the folder, which ofstream would not do.
        std::ofstream settings(directory / "config" / "quorvane" / "QUORVA.INI");
        settings << ini;
    }
    PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors);
    shell::SystemClock clock;
    {
        // This session ends with the block, before the command starts working on the same data.
        store::Session session(store);
        if (!fillStore(session, sites)) {
            return {.name = name, .status = 1};
        }
    }
    auto figures = measure(name, sites, [] {
        // std::system() returns a wait status, from which WEXITSTATUS takes the exit code of the
        // command.
        return WEXITSTATUS(std::system((std::string(QV_PROGRAM) + " check --all").c_str()));
    });
    // A new session, opened after the command has ended, reads what that other process stored.
    store::Session session(store);
    figures.wrong = wrongVerdicts(session, sites, clock.today());
    std::filesystem::current_path(directory);
    return figures;
}

// Writes the address list, lets the command check it and judges its CSV. All file names are
// relative, so the working directory has to be set first; the shell that std::system() starts
// inherits it.
RunFigures runPeer(const std::string& command, bench::BenchSites& sites,
                   const std::filesystem::path& directory) {
    std::filesystem::current_path(directory);
    {
        std::ofstream list("peer-links.txt");
        list << "# LinkChecker URL list\n";
        for (const auto& link : sites.links()) {
            list << link.location << '\n';
        }
    }
    // Lets a command that runs as another user read the list. main() opens the folder itself to
    // others for the same purpose.
    std::filesystem::permissions("peer-links.txt", std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    auto figures = measure("peer", sites, [&] {
        return WEXITSTATUS(
            std::system((command + " peer-links.txt >peer-output.txt 2>peer-errors.txt").c_str()));
    });
    figures.wrong = peerWrongVerdicts(sites, "peer-output.txt");
    return figures;
}

// The column widths have to match the heading printed in main(): "%7.2f s" fills the 9 places of
// "wall". Speed is links divided by wall time, so 2000 links in 50 s show as 40.0.
void print(const RunFigures& figures, std::size_t links) {
    std::printf("%-34s %7.2f s %8.1f %7zu %9zu %12.1f %10zu %6d\n", figures.name.c_str(), figures.seconds,
                static_cast<double>(links) / figures.seconds, figures.wrong, figures.peak,
                figures.rates.meanPerHost, figures.rates.busiestSecond, figures.status);
}

} // namespace

int main(int argc, char** argv) {
    std::string peer;
    int tunedJobs = 0;
    int tunedPerHost = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--peer") == 0 && i + 1 < argc) {
            peer = argv[++i];
        } else if (std::strcmp(argv[i], "--tuned") == 0 && i + 2 < argc) {
            // Text that is not a number becomes 0, and the test for two positive limits further
            // down then leaves the tuned run out.
            tunedJobs = std::atoi(argv[++i]);
            tunedPerHost = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_check_all [--tuned JOBS PERHOST] [--peer COMMAND]\n");
            return 2;
        }
    }
    // The commands started later inherit this environment. With a proxy set, their requests could
    // go to it instead of to the loopback sites.
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    // 2000 addresses on 50 hosts make 40 for each host, which is two of each of the 20 kinds, one
    // of them answering after 1 s.
    bench::BenchSites sites(50, 2000, std::chrono::seconds(1));
    if (!sites.listening()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.2 to 127.0.0.51\n");
        return 1;
    }
    const auto directory = std::filesystem::temp_directory_path() / "qv-bench-check-all";
    // Clears what an interrupted run may have left, as the folder name is the same every time.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory / "config" / "quorvane");
    // Set before any command starts, so that each one inherits the folder into which runOurs()
    // writes QUORVA.INI.
    setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1);
    std::filesystem::permissions(directory,
                                 std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);

    std::vector<RunFigures> runs;
    // The order of the runs matters below: the defaults are read as front(), the tuned run as
    // index 1 and the peer as back().
    runs.push_back(runOurs("qv check --all, defaults", "", sites, directory));
    if (tunedJobs > 0 && tunedPerHost > 0) {
        runs.push_back(runOurs("qv check --all, Jobs=" + std::to_string(tunedJobs) +
                                   " PerHost=" + std::to_string(tunedPerHost),
                               "[LinkTest]\nJobs=" + std::to_string(tunedJobs) +
                                   "\nPerHost=" + std::to_string(tunedPerHost) + "\n",
                               sites, directory));
    }
    if (!peer.empty()) {
        runs.push_back(runPeer(peer, sites, directory));
        std::printf("peer: %s (exit status 1 means it found broken links)\n", peer.c_str());
    }
    std::printf(
        "%zu addresses on 50 loopback hosts; requests per host per second: the mean over the run and\n"
        "the busiest second of the busiest host\n\n",
        sites.links().size());
    std::printf("%-34s %9s %8s %7s %9s %12s %10s %6s\n", "run", "wall", "links/s", "wrong", "peak/host",
                "req/host/s", "busiest s", "exit");
    for (const auto& figures : runs) {
        print(figures, sites.links().size());
    }
    if (!peer.empty()) {
        // A value above 1 means that the peer took longer: 90 s against 60 s prints 1.50.
        std::printf("\npeer / qv defaults: %.2f\n", runs.back().seconds / runs.front().seconds);
        // Three runs mean that the tuned one took place and sits between the defaults and the
        // peer.
        if (runs.size() == 3) {
            std::printf("peer / qv tuned:    %.2f\n", runs.back().seconds / runs[1].seconds);
        }
    }
    // Steps out of the folder before removing it, since it may still be the working directory.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(directory);
    // Only the run with the default limits decides the exit code: no wrong verdict, exit code 0
    // and at most 4 requests at once on one host. The tuned run and the peer are just reported.
    const auto& defaults = runs.front();
    return defaults.wrong == 0 && defaults.status == 0 && defaults.peak <= 4 ? 0 : 1;
}
