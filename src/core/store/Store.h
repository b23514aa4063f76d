#pragma once

#include "shell/ErrorManager.h"
#include "store/FormatUpgrade.h"
#include "store/RunMarker.h"

#include <filesystem>
#include <functional>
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
    std::filesystem::path dataFile() const; // URLDATA.TPS in the directory
    // The raw key of the encrypted file ("x'…'"): derived once from the owner password, or from the
    // start-up password once unlock() was given it.
    std::string dataKey() const;

    // Whether the data file is under a start-up password that this store was not given yet.
    bool needsStartupPassword() const;
    // Derives the data file's key from the start-up password and the file's salt: true, and the
    // key in use, when it opens the file. Never stored: a wrong password changes nothing.
    [[nodiscard]] bool unlock(const std::string& password);
    bool unlockedByPassword() const;
    // The key of the owner password, which the data file is under while no start-up password is.
    std::string ownerDataKey() const;
    // The key of the data file after it was keyed anew (see DataFileRekey).
    void useDataKey(std::string key, bool fromPassword);

    // Before a store file is opened.
    void noteUsing(const std::filesystem::path& path);
    // Which check for damage `path` is due as it opens: only at its first open in this run, and
    // only with a reason. The quick one when an earlier run did not close it cleanly; the full one
    // when an error was seen on it, the machine stopped while a run used it, or a check was asked for.
    OwedCheck checkDue(const std::filesystem::path& path);
    // A file just made, or one found sound or rebuilt: no check is owed for it.
    void noteSound(const std::filesystem::path& path);
    // The full check when the next run first opens the file. Not in this run: rebuilding a file replaces
    // it, under the other sessions that have it open.
    void noteDamageSeen(const std::filesystem::path& path);
    void requestCheck(const std::filesystem::path& path);
    // Told, on the thread that saw it, the first time in a run that damage is seen on a file, and
    // again after the file was found sound or rebuilt: a program that can repair it at once
    // offers that. Set it before the sessions start and clear it before the listener goes.
    using DamageListener = std::function<void(const std::filesystem::path& path)>;
    void setDamageListener(DamageListener listener);
    // Whether the next open of `path` checks it (see checkDue), without making the check.
    bool checkOwed(const std::filesystem::path& path);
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
    // The format `path` is attached in: an older one when it stays in it in this run.
    StoredFormat attachedFormatOf(const std::filesystem::path& path);
    // A file made anew in the current format in its place (a rebuild).
    void noteCurrentFormat(const std::filesystem::path& path);

private:
    shell::ErrorManager& m_errors;
    StoreOptions m_options;
    mutable std::mutex m_keyMutex;
    std::string m_dataKey;
    bool m_unlockedByPassword = false;
    std::mutex m_mutex;
    std::set<std::string> m_checked;
    std::set<std::string> m_requested;
    std::set<std::string> m_damageTold;
    DamageListener m_damageListener;
    std::unique_ptr<RunMarker> m_marker;
    std::set<std::string> m_attached;
    std::set<std::string> m_denied;
    std::mutex m_formatRunMutex; // held while a file's format is looked at or changed
    std::mutex m_formatMutex;    // held while the outcomes are read or noted
    FormatUpgradeHooks m_upgradeHooks;
    std::map<std::string, FormatUpgradeOutcome> m_formats;
};

} // namespace qv::store
