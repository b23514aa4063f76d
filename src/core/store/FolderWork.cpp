/*
 * Programs agree on the use of a folder through flock on a lock file in it: shared to attach data
 * files, exclusive to replace them. A replacement puts its steps in a journal before the first
 * rename and removes the journal after the last, so a journal seen under the lock means unfinished
 * work. Whoever gets the exclusive lock tries to finish such work first, and a share taken through
 * the lock is held only when no journal is left.
 */
#include "store/FolderWork.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace qv::store {
namespace {

namespace fs = std::filesystem;

constexpr auto LockPoll = std::chrono::milliseconds(5);

// Where the folder cannot be written, nothing in it can be replaced either: there is no lock to take.
int openLock(const fs::path& directory) {
    const auto path = directory / FolderLockName;
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A lock file that this user may not write can still be locked, as flock also takes a
    // descriptor opened for reading.
    if (descriptor < 0) {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    return descriptor;
}

// Polls, because flock has no time limit of its own. The lock is tried once even with a wait of
// zero; an error other than a busy lock or an interrupting signal ends the wait at once.
bool lockWithin(int descriptor, int operation, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(descriptor, operation | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(LockPoll);
    }
    return true;
}

void syncFolder(const fs::path& directory) {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// The first tab divides a line: "a\tb" renames a to b, "a\t" removes a. A line without a tab is
// skipped, and `from` may hold neither a tab nor a line break.
std::vector<FolderStep> readSteps(const fs::path& journal) {
    std::vector<FolderStep> steps;
    std::ifstream in(journal);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) {
            steps.push_back({line.substr(0, tab), line.substr(tab + 1)});
        }
    }
    return steps;
}

// The steps are written and synced under another name, then renamed, so that a reader finds a
// whole journal or none.
bool writeSteps(const fs::path& directory, const std::vector<FolderStep>& steps) {
    const auto journal = directory / FolderJournalName;
    const auto written = fs::path(journal.string() + ".new");
    {
        std::ofstream out(written, std::ios::trunc);
        for (const auto& step : steps) {
            out << step.from << '\t' << step.to << '\n';
        }
        if (!out.flush()) {
            return false;
        }
    }
    const int descriptor = ::open(written.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    std::error_code error;
    fs::rename(written, journal, error);
    syncFolder(directory);
    return synced && !error;
}

// Every step can be carried out again: a rename whose source is gone or whose target exists was
// made before.
bool carryOutSteps(const fs::path& directory, const std::vector<FolderStep>& steps, std::string& failure) {
    const auto present = [](const fs::path& path) {
        std::error_code absent;
        return fs::exists(fs::symlink_status(path, absent));
    };
    // Order matters. With A to A.old, then A.new to A, a stop between the two leaves no A: the
    // next run skips the first step and makes the second.
    for (const auto& step : steps) {
        std::error_code error;
        const auto from = directory / step.from;
        if (step.to.empty()) {
            fs::remove_all(from, error);
        } else if (present(from) && !present(directory / step.to)) {
            fs::rename(from, directory / step.to, error);
        }
        if (error) {
            failure = from.string() + ": " + error.message();
            return false;
        }
    }
    // The renames must reach the disk before the journal goes, or a power failure could lose both.
    syncFolder(directory);
    std::error_code ignored;
    fs::remove(directory / FolderJournalName, ignored);
    syncFolder(directory);
    return true;
}

void finishPending(const fs::path& directory) {
    if (folderWorkPending(directory)) {
        std::string ignored;
        (void)carryOutSteps(directory, readSteps(directory / FolderJournalName), ignored);
    }
}

} // namespace

bool folderWorkPending(const fs::path& directory) {
    std::error_code error;
    return fs::exists(directory / FolderJournalName, error);
}

FolderShare::FolderShare(fs::path directory, std::chrono::milliseconds wait)
    : m_directory(std::move(directory))
    , m_descriptor(openLock(m_directory)) {
    (void)takeAgain(wait);
}

FolderShare::~FolderShare() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

void FolderShare::release() {
    if (m_descriptor >= 0 && m_held) {
        ::flock(m_descriptor, LOCK_UN);
    }
    m_held = false;
}

bool FolderShare::takeAgain(std::chrono::milliseconds wait) {
    // Without a lock file the share counts as held, though nothing is locked.
    if (m_descriptor < 0) {
        m_held = true;
        return true;
    }
    // One deadline covers every wait below, however many rounds the loop takes.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const auto left = [&] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    for (;;) {
        if (!lockWithin(m_descriptor, LOCK_SH, left())) {
            return false;
        }
        if (!folderWorkPending(m_directory)) {
            m_held = true;
            return true;
        }
        ::flock(m_descriptor, LOCK_UN);
        // The shared lock had to go first: this object opens the lock file anew, and flock sets
        // two descriptors of one process against each other, so it would wait for its own share.
        // It ends with each round, which lets the loop take the share and look for a journal
        // again.
        const FolderReplacement finishing(m_directory, left());
        if (!finishing.held() || folderWorkPending(m_directory)) {
            return false; // steps that cannot be carried out: nothing is opened meanwhile
        }
    }
}

FolderReplacement::FolderReplacement(fs::path directory, std::chrono::milliseconds wait)
    : m_directory(std::move(directory))
    , m_descriptor(openLock(m_directory)) {
    // Unlike a share, a replacement is not held when the lock file cannot be opened.
    m_held = m_descriptor >= 0 && lockWithin(m_descriptor, LOCK_EX, wait);
    if (m_held) {
        finishPending(m_directory);
    }
}

FolderReplacement::~FolderReplacement() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

// Does not check the lock itself: call it only while held() is true.
bool FolderReplacement::carryOut(const std::vector<FolderStep>& steps, std::string& error) {
    if (!writeSteps(m_directory, steps)) {
        error = (m_directory / FolderJournalName).string() + ": the steps could not be written down";
        std::error_code ignored;
        // The journal may already have its name if only the sync failed. No step has been made, so
        // it is removed, or the next program would carry out work reported here as failed.
        fs::remove(m_directory / FolderJournalName, ignored);
        return false;
    }
    return carryOutSteps(m_directory, steps, error);
}

} // namespace qv::store
