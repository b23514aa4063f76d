#pragma once

#include "shell/ErrorManager.h"

#include <filesystem>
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
// file, the error manager, and which files were already checked for damage in this run.
class Store final {
public:
    Store(shell::ErrorManager& errors, StoreOptions options = {});

    shell::ErrorManager& errors() { return m_errors; }
    const std::filesystem::path& directory() const { return m_options.directory; }

    const std::string& ownerPassword() const { return m_options.ownerPassword; }
    // The raw key of the encrypted file, derived once from the owner password ("x'…'").
    const std::string& dataKey() const { return m_dataKey; }

    // True the first time it is asked about `path` in this process.
    bool firstCheckOf(const std::filesystem::path& path);
    void forgetCheck(const std::filesystem::path& path);
    // True the first time a file opens read-only in this process: its message comes once a run.
    bool firstDenialOf(const std::filesystem::path& path);

    // The files this process has attached as store files. Such a file is not opened outside SQLite
    // again: closing any descriptor on it would drop every lock SQLite holds on it in this process,
    // and another program could then remove the write-ahead log under our connections.
    void noteAttached(const std::filesystem::path& path);
    bool wasAttached(const std::filesystem::path& path);

private:
    shell::ErrorManager& m_errors;
    StoreOptions m_options;
    std::string m_dataKey;
    std::mutex m_mutex;
    std::set<std::string> m_checked;
    std::set<std::string> m_attached;
    std::set<std::string> m_denied;
};

} // namespace qv::store
