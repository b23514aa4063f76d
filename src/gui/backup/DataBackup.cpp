/*
 * Copies the store's data files between the data folder and a backup folder through SQLite's
 * online backup, which takes the locks needed to copy a database that other connections may have
 * open. Both directions walk the list in dataFiles and use copy, which brings an older-format
 * source into the current format first and opens both ends with openFile. backUp writes a new file
 * beside the old backup and then swaps it in by a rename; restore first checks the backup files,
 * then writes into the data files themselves.
 */
#include "gui/backup/DataBackup.h"

#include "store/FormatUpgrade.h"
#include "store/TableDefinition.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>

namespace qv::gui {
namespace {

// How long SQLite itself waits for a lock, per attempt; busyRetries counts the further attempts
// that copy makes at a backup step.
constexpr int busyMilliseconds = 10000;
constexpr int busyRetries = 100;
constexpr const char* partSuffix = ".part";

// The one list behind fileNames, backUp and restore: its order is the order of copying and of the
// names shown to the user.
const std::vector<store::StoreFile>& dataFiles() {
    static const std::vector<store::StoreFile> files = {store::StoreFile::Data, store::StoreFile::Categories,
                                                        store::StoreFile::CatHtml, store::StoreFile::History};
    return files;
}

struct Closer {
    // A handle must be closed even when opening it failed, which is why openFile wraps it before
    // looking at the result.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

// `db` is null when SQLite could not even allocate a handle. Call this while the connection is
// still open, since the message belongs to it.
std::string lastError(sqlite3* db, const std::filesystem::path& path) {
    return path.string() + ": " + (db != nullptr ? sqlite3_errmsg(db) : "cannot be opened");
}

// Opens a data file as the program does: the encrypted one under its key and page size.
Connection openFile(const std::filesystem::path& path, bool create, bool encrypted, const std::string& key,
                    std::string& error) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK && !create) {
        // A source that may not be written is still read.
        sqlite3_close_v2(raw);
        raw = nullptr;
        rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    }
    Connection db(raw);
    if (rc != SQLITE_OK) {
        error = lastError(raw, path);
        return nullptr;
    }
    // Set before the first query, so that the test read below already waits for a lock instead of
    // failing at once.
    sqlite3_busy_timeout(raw, busyMilliseconds);
    if (encrypted) {
        // The key and then the format settings must be in place before the first page is read.
        // Setting a key does not test it; a wrong one shows up in the query below.
        sqlite3_key(raw, key.data(), static_cast<int>(key.size()));
        sqlite3_exec(raw, store::formatSettings(store::StoredFormat::Current).c_str(), nullptr, nullptr,
                     nullptr);
    }
    // Opening is lazy, so this query forces a read of the file: a wrong key or a file that is no
    // database fails here. A newly created, empty target passes with a count of 0.
    if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = lastError(raw, path);
        return nullptr;
    }
    return db;
}

// Removes a database together with the files SQLite keeps beside it. A journal left from an
// earlier file of the same name could otherwise be applied to the new one. Files that do not exist
// are no error.
void removeFile(const std::filesystem::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix, ignored);
    }
}

} // namespace

// The key is not checked here; it is first used when an encrypted file is examined or opened.
DataBackup::DataBackup(std::filesystem::path dataDirectory, std::string dataKey)
    : m_directory(std::move(dataDirectory))
    , m_key(std::move(dataKey)) {}

std::vector<std::string> DataBackup::fileNames() {
    std::vector<std::string> names;
    for (const auto file : dataFiles()) {
        names.emplace_back(store::storeFileDefinition(file).fileName);
    }
    return names;
}

bool DataBackup::copy(const std::filesystem::path& from, const std::filesystem::path& to, bool encrypted,
                      std::string& error) const {
    // A file of the store library's older format (a backup made before it changed, or a data file
    // not opened since) is copied into the current format first, beside the target.
    if (encrypted && store::isOlderFormat(store::storedFormatOf(from, m_key))) {
        // For a target "X.part" the converted file is "X.part.v4". The inner call finds it in the
        // current format and goes straight to the page copy; the file is removed whether or not
        // that succeeds.
        const auto converted = std::filesystem::path(to.string() + ".v4");
        const bool copied = store::copyIntoCurrentFormat(from, converted, m_key, error) &&
                            copy(converted, to, encrypted, error);
        removeFile(converted);
        return copied;
    }
    auto source = openFile(from, false, encrypted, m_key, error);
    if (!source) {
        return false;
    }
    auto target = openFile(to, true, encrypted, m_key, error);
    if (!target) {
        return false;
    }
    // Both connections must stay open until the backup is finished. When init fails, SQLite leaves
    // the error on the target connection, so that is the one asked.
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (backup == nullptr) {
        error = lastError(target.get(), to);
        return false;
    }
    int rc = SQLITE_OK;
    // A step of -1 copies all remaining pages in one call. Only a lock is worth another try; the
    // pauses add up to at most 100 × 100 ms = 10 s, on top of SQLite's own waiting.
    for (int attempt = 0; attempt < busyRetries; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            break;
        }
        sqlite3_sleep(100);
    }
    sqlite3_backup_finish(backup);
    // Success is SQLITE_DONE, not SQLITE_OK. If the attempts run out, rc still holds the lock
    // error and is reported here.
    if (rc != SQLITE_DONE) {
        error = to.string() + ": " + sqlite3_errstr(rc);
        return false;
    }
    return true;
}

BackupOutcome DataBackup::backUp(const std::filesystem::path& folder) const {
    BackupOutcome outcome;
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed) {
        outcome.error = folder.string() + ": " + failed.message();
        return outcome;
    }
    for (const auto file : dataFiles()) {
        const auto& definition = store::storeFileDefinition(file);
        const auto from = m_directory / definition.fileName;
        // A data file that does not exist is skipped; it is an error only when none of them was
        // there to copy.
        if (!std::filesystem::exists(from)) {
            continue;
        }
        const auto to = folder / definition.fileName;
        const auto part = std::filesystem::path(to.string() + partSuffix);
        // A part file left by an interrupted run must go first, or SQLite would open it as an
        // existing target.
        removeFile(part);
        if (!copy(from, part, definition.encrypted, outcome.error)) {
            removeFile(part);
            return outcome;
        }
        // The old backup stays in place until its successor is complete. Its side files go with
        // it, so that none is left beside the renamed file.
        removeFile(to);
        std::filesystem::rename(part, to, failed);
        if (failed) {
            outcome.error = to.string() + ": " + failed.message();
            return outcome;
        }
        outcome.copied.emplace_back(definition.fileName);
    }
    if (outcome.copied.empty()) {
        outcome.error = "There are no data files in " + m_directory.string() + " to back up.";
        return outcome;
    }
    outcome.succeeded = true;
    return outcome;
}

BackupOutcome DataBackup::restore(const std::filesystem::path& folder) const {
    BackupOutcome outcome;
    // Every file of the backup must open before any of the data is replaced.
    for (const auto file : dataFiles()) {
        const auto& definition = store::storeFileDefinition(file);
        const auto from = folder / definition.fileName;
        // openFile applies the current format's settings, so an older file would fail the test
        // below; it is let through here and converted by copy.
        const bool older = definition.encrypted && std::filesystem::exists(from) &&
                           store::isOlderFormat(store::storedFormatOf(from, m_key));
        // The connection is a temporary and closes as soon as the test is done. For an encrypted
        // file SQLite's message is replaced by one that names the likely causes.
        if (std::filesystem::exists(from) && !older &&
            !openFile(from, false, definition.encrypted, m_key, outcome.error)) {
            if (definition.encrypted) {
                outcome.error = "The backup " + from.string() +
                                " cannot be read under the key of the data files: it was made under another "
                                "start-up password (or without one), or it is damaged. Nothing was restored.";
            }
            return outcome;
        }
    }
    for (const auto file : dataFiles()) {
        const auto& definition = store::storeFileDefinition(file);
        const auto from = folder / definition.fileName;
        // A file that the backup lacks leaves its counterpart in the data folder as it is.
        if (!std::filesystem::exists(from)) {
            continue;
        }
        // The target is the data file itself, overwritten by SQLite under its locks rather than
        // swapped by a rename as in backUp. An error here ends the loop, with the files already
        // replaced listed in outcome.copied.
        if (!copy(from, m_directory / definition.fileName, definition.encrypted, outcome.error)) {
            return outcome;
        }
        outcome.copied.emplace_back(definition.fileName);
    }
    if (outcome.copied.empty()) {
        outcome.error = "No backup of the data files was found in " + folder.string() + ".";
        return outcome;
    }
    outcome.succeeded = true;
    return outcome;
}

} // namespace qv::gui
