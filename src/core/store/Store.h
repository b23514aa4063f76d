#pragma once

#include "shell/ErrorManager.h"
#include "store/FormatUpgrade.h"
#include "store/RunMarker.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace qv::store {

// The owner password under which URLDATA is encrypted when QUORVA.INI names none
// (entry "OwnerPassword" of section "Store").
const std::string& defaultOwnerPassword();

struct StoreOptions {
    std::filesystem::path directory = ".";
    std::string ownerPassword = defaultOwnerPassword();
};

// What the whole process shares about the store: where the files are, the key of the encrypted
// file, the error manager, and which files were already checked for damage in this run. While it
// uses store files its marker in the data folder says so (see RunMarker); destroying it is the
// clean close.
class Store final {
public:
    Store(shell::ErrorManager& errors, StoreOptions options = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    shell::ErrorManager& errors() { return m_errors; }
    const std::filesystem::path& directory() const { return m_options.directory; }

    const std::string& ownerPassword() const { return m_options.ownerPassword; }
    // The raw key of the encrypted file, derived once from the owner password ("x'…'").
    const std::string& dataKey() const { return m_dataKey; }

    // Before a store file is opened.
    void noteUsing(const std::filesystem::path& path);
    // Whether `path` is to be checked for damage as it opens: only at its first open in this run,
    // and only with a reason (an earlier run did not close it cleanly, an error was seen on it, or a
    // check was asked for).
    bool checkDue(const std::filesystem::path& path);
    // A file just made, or one found sound or rebuilt: no check is owed for it.
    void noteSound(const std::filesystem::path& path);
    // A check when the next run first opens the file. Not in this run: rebuilding a file replaces
    // it, under the other sessions that have it open.
    void noteDamageSeen(const std::filesystem::path& path);
    void requestCheck(const std::filesystem::path& path);
    // True the first time a file opens read-only in this process: its message comes once a run.
    bool firstDenialOf(const std::filesystem::path& path);

    // The files this process has attached as store files. Such a file is not opened
    // outside SQLite again: closing any descriptor on it would drop every lock SQLite holds on it in this
    // process, and another program could then remove the write-ahead log under our connections.
    void noteAttached(const std::filesystem::path& path);
    bool wasAttached(const std::filesystem::path& path);

    // Brings the encrypted file `path` into the store library's current format before it is first
    // attached in this run (see FormatUpgrade); later calls answer what the first one found. The
    // hooks tell the program's user about a copy (qv's line on standard error).
    FormatUpgradeOutcome bringToCurrentFormat(const std::filesystem::path& path);
    void setFormatUpgradeHooks(FormatUpgradeHooks hooks);
    // The file stays in the older format in this run: it is attached with that format's settings.
    bool keptInOlderFormat(const std::filesystem::path& path);
    // A file made anew in the current format in its place (a rebuild).
    void noteCurrentFormat(const std::filesystem::path& path);

private:
    shell::ErrorManager& m_errors;
    StoreOptions m_options;
    std::string m_dataKey;
    std::mutex m_mutex;
    std::set<std::string> m_checked;
    std::set<std::string> m_requested;
    std::unique_ptr<RunMarker> m_marker;
    std::set<std::string> m_attached;
    std::set<std::string> m_denied;
    std::mutex m_formatMutex; // held while a file's format is looked at or changed
    FormatUpgradeHooks m_upgradeHooks;
    std::map<std::string, FormatUpgradeOutcome> m_formats;
};

} // namespace qv::store
