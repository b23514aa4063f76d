// The repair of a data file with one damaged page of records: how much comes back and how fast.
#include "support/SyntheticCollection.h"
#include "shell/ErrorManager.h"
#include "shell/MessageBox.h"
#include "store/Session.h"
#include "store/Sqlite.h"
#include "store/Store.h"
#include "store/Table.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Answers every question with Yes and tells what the messages say.
class Answering final : public qv::shell::MessagePresenter {
public:
    // Captions and texts go to standard output, between the measured lines, so a run's report also
    // shows what the store had to say. A box without Yes and No buttons gets Ok.
    qv::shell::MessageAnswer show(const qv::shell::MessageBoxRequest& request) override {
        std::printf("  %s: %s\n", request.caption.c_str(), request.text.c_str());
        return request.buttons == qv::shell::MessageButtons::YesNo ? qv::shell::MessageAnswer::Yes
                                                                   : qv::shell::MessageAnswer::Ok;
    }
};

// The order of the members matters: errors is built on presenter and store on errors, so they are
// constructed from top to bottom and destroyed the other way round. The callback given to errors
// ends the process with status 1 when it is called.
struct Program {
    Answering presenter;
    qv::shell::ErrorManager errors{presenter, [](const qv::shell::MessageBoxRequest&) { std::exit(1); }};
    qv::store::Store store{errors};
};

// Whether only one page of records is damaged: a look at every record fails, records spread over
// the table are found one by one.
bool onePageOfRecordsDamaged(std::int64_t size) {
    // A new Program for each trial page, so the store that looks at the file was built after the
    // bytes were changed.
    Program program;
    qv::store::Session session(program.store);
    auto& locations = session.locations();
    const qv::store::TableUse use(locations);
    if (!locations.ensureOpen()) {
        // Damage that keeps the table from opening at all does not count as damage to records.
        return false;
    }
    // NOT INDEXED makes SQLite walk the table itself instead of answering from an index, and
    // max(length(Description)) makes it read a column of the records. A row coming back means the
    // walk got through, so the damage lies elsewhere.
    qv::store::Statement scan(session.connection(),
                              "SELECT count(*), max(length(Description)) FROM data.Locations NOT INDEXED");
    if (scan.step() == SQLITE_ROW) {
        return false;
    }
    int unreadable = 0;
    // With a size of 100000 the step is 1000 and the ids are 1, 1001, up to 99001, a hundred
    // fetches. The size must be at least 100, or the step would be zero.
    for (std::int64_t id = 1; id <= size; id += size / 100) {
        qv::store::Statement fetch(session.connection(),
                                   "SELECT Description FROM data.Locations WHERE Id = " + std::to_string(id));
        unreadable += fetch.step() == SQLITE_ROW ? 0 : 1;
    }
    // Neighbouring samples lie far more ids apart than one page of 4096 bytes holds records at the
    // default sizes, so a damaged page of records costs one sample at most. More misses mean a
    // page that leads to many others.
    return unreadable <= 1;
}

// Tries page after page: overwrites eight bytes, lets onePageOfRecordsDamaged judge the result and
// puts the bytes back if the page does not fit. On return the file is left with the damage in it.
void damageOnePageOfRecords(std::int64_t size) {
    const auto pages = static_cast<std::int64_t>(std::filesystem::file_size("URLDATA.TPS") / 4096);
    for (std::int64_t page = 10; page < pages; ++page) {
        // Pages count from zero here: page 10 starts at byte 40960, and the damage goes to byte
        // 42960, near the middle of the page.
        const auto offset = static_cast<std::streamoff>(page * 4096 + 2000);
        std::string kept(8, '\0');
        {
            // The block closes the stream, which flushes the eight bytes to the file before the
            // store opens it for the trial.
            std::fstream file("URLDATA.TPS", std::ios::in | std::ios::out | std::ios::binary);
            file.seekg(offset);
            file.read(kept.data(), 8);
            file.seekp(offset);
            file.write("ZZZZZZZZ", 8);
        }
        if (onePageOfRecordsDamaged(size)) {
            std::printf("N=%lld  page %lld of %lld damaged\n", static_cast<long long>(size),
                        static_cast<long long>(page), static_cast<long long>(pages));
            return;
        }
        // This stream closes at the end of the loop body, so the old bytes are back before the
        // next page is tried and damage never adds up.
        std::fstream undo("URLDATA.TPS", std::ios::in | std::ios::out | std::ios::binary);
        undo.seekp(offset);
        undo.write(kept.data(), 8);
    }
    std::printf("no page of records found\n");
    std::exit(1);
}

void run(std::int64_t size) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("qv-salvage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    // The data file is named without a folder from here on, so the working directory decides which
    // file is damaged and repaired.
    std::filesystem::current_path(directory);
    {
        // The block ends the session and the store before the file's bytes are changed behind
        // them.
        Program program;
        qv::store::Session session(program.store);
        if (!qv::bench::fillStore(session, qv::bench::SyntheticCollection{size})) {
            std::printf("the collection could not be stored\n");
            std::exit(1);
        }
    }
    damageOnePageOfRecords(size);
    Program program;
    qv::store::Session session(program.store);
    // The check is asked for before the table is opened, as the opening is the step that is timed.
    program.store.requestCheck("URLDATA.TPS");
    auto& locations = session.locations();
    const qv::store::TableUse use(locations);
    const auto started = Clock::now();
    const bool opened = locations.ensureOpen();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // A table that could not be opened counts as nothing back. With 99960 of 100000 records the
    // line ends in 99.960 %.
    const auto count = opened ? locations.count({}) : 0;
    std::printf("N=%lld  repaired in %.2f s (%.0f records/s): %lld of %lld back (%.3f %%)\n\n",
                static_cast<long long>(size), seconds, static_cast<double>(size) / seconds,
                static_cast<long long>(count), static_cast<long long>(size),
                100.0 * static_cast<double>(count) / static_cast<double>(size));
    std::fflush(stdout);
    // The process leaves the directory before removing it. The next size uses the same name, as
    // the process id does not change, and starts with an empty directory.
    std::filesystem::current_path(directory.parent_path());
    std::filesystem::remove_all(directory);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoll(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {100000, 1000000};
    }
    for (const auto size : sizes) {
        run(size);
    }
    return 0;
}
