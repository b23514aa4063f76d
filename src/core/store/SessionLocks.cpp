#include "store/Session.h"

#include "store/HeldLocks.h"
#include "store/RunMarker.h"

#include <algorithm>

// The session's part in keeping the locks that tell other programs the files are in use (see
// HeldLocks), and in never removing a log that another program of ours may still need.
namespace qv::store {

void Session::watchLocks(StoreFile file) {
    auto& attached = m_files[file];
    if (attached.state == FileState::Open && attached.watched.empty()) {
        attached.watched = std::filesystem::absolute(pathOf(file)).lexically_normal();
        HeldLocks::ofThisProcess().noteOpen(attached.watched);
    }
}

void Session::unwatchLocks(StoreFile file) {
    auto found = m_files.find(file);
    if (found != m_files.end() && !found->second.watched.empty()) {
        HeldLocks::ofThisProcess().noteClosed(found->second.watched);
        found->second.watched.clear();
    }
}

// A program that closes a file last checkpoints it and removes its log. Another program of ours
// that still runs may have lost its locks without knowing yet: its log is left where it is.
void Session::keepLogsForOthers() {
    const bool others =
        std::any_of(m_files.begin(), m_files.end(),
                    [](const auto& entry) { return entry.second.state == FileState::Open; }) &&
        RunMarker::othersRunningIn(m_directory);
    if (!others) {
        return;
    }
    for (const auto& [file, attached] : m_files) {
        if (attached.state == FileState::Open) {
            int persist = 1;
            sqlite3_file_control(m_db, schemaOf(file).c_str(), SQLITE_FCNTL_PERSIST_WAL, &persist);
        }
    }
}

bool Session::keepLocks() {
    auto& locks = HeldLocks::ofThisProcess();
    const auto generation = locks.check();
    const auto replaced = std::find_if(m_files.begin(), m_files.end(), [&](const auto& entry) {
        return !entry.second.watched.empty() && locks.replaced(entry.second.watched);
    });
    if (replaced != m_files.end()) {
        m_store.errors().raise(shell::msg::FileAccessError,
                               {.file = replaced->second.watched.filename().string(),
                                .errorText = "this program had lost its locks on the data files, and another "
                                             "program has made their logs anew meanwhile; start it again",
                                .errorCode = SQLITE_PROTOCOL});
        return false;
    }
    if (generation != m_lockGeneration) {
        reopenFiles(generation);
    }
    return true;
}

void Session::reopenIfLocksLost() {
    const auto generation = HeldLocks::ofThisProcess().generation();
    if (generation != m_lockGeneration && m_transactionDepth == 0) {
        reopenFiles(generation);
    }
}

// The files are attached again, so that nothing this connection kept from before the loss is used.
// A file that a read still has in use stays as it is until the next look.
void Session::reopenFiles(std::uint64_t generation) {
    bool all = true;
    m_preparedReads.clear();
    for (auto& [file, attached] : m_files) {
        if (attached.state != FileState::Open && attached.state != FileState::ReadOnly) {
            continue;
        }
        const bool readOnly = attached.state == FileState::ReadOnly;
        unwatchLocks(file);
        if (execute(m_db, "DETACH DATABASE " + schemaOf(file)) != SQLITE_OK) {
            watchLocks(file);
            all = false;
            continue;
        }
        attached.state = attach(file, readOnly);
        if (attached.state != FileState::Failed) {
            finishAttaching(file);
        }
    }
    if (all) {
        m_lockGeneration = generation;
    }
}

} // namespace qv::store
