#pragma once

#include "store/Configuration.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::store {

class EncryptedConnection;
class Store;

struct RekeyHooks {
    // The file is in use by another connection; true to look again a moment later.
    std::function<bool()> keepWaiting;
    std::function<void(std::int64_t done, std::int64_t total)> progress; // bytes written of about `total`
    std::function<void(std::string_view step)> step; // before each step that is not a write of SQLite's
};

struct RekeyOutcome {
    enum class Status { Rekeyed, Unchanged, InUse, Failed };
    Status status = Status::Unchanged;
    std::string error;
};

// Puts the encrypted data file under another key: it is copied into a new file beside it (NAME.rekey)
// under the new key, the copy is checked, and it takes the file's name in one step. A journal in the
// folder says how far it went: a program stopped at any point leaves the file readable under the old
// key or the new one, and the next one finishes or forgets the change. The old file's pages are
// overwritten before they go. Nothing else may have the file open meanwhile: the change waits while
// another connection does (see RekeyHooks::keepWaiting), and the change runs under the folder's lock.
class DataFileRekey final {
public:
    DataFileRekey(std::filesystem::path file, std::string oldKey, std::string newKey);

    [[nodiscard]] RekeyOutcome run(const RekeyHooks& hooks = {});

    // Finishes or forgets a change that a stopped program left, under the folder's lock held by the
    // caller.
    static void finishInterrupted(const std::filesystem::path& file, const RekeyHooks& hooks = {});

private:
    static std::filesystem::path journal(const std::filesystem::path& file);
    static std::filesystem::path staging(const std::filesystem::path& file);
    static std::filesystem::path retired(const std::filesystem::path& file);
    static void finishRenames(const std::filesystem::path& file, const RekeyHooks& hooks);
    RekeyOutcome copyUnderNewKey(EncryptedConnection& source, const RekeyHooks& hooks);

    std::filesystem::path m_file;
    std::string m_oldKey;
    std::string m_newKey;
};

// Whether the options ask for a start-up password: then the data file is to be under its key.
bool startupPasswordWanted(const Options& options);

// Brings the data file's key to what the options say: under a key of the start-up password
// `password` while they ask for one (a new salt each time it changes), under the owner key while
// they do not. `password` is the start-up password as the user gave it, checked already; needed
// only to put the file under it. No session of this process may have the file attached. The
// store's key follows the file's.
[[nodiscard]] RekeyOutcome keyDataFileAsOptionsSay(Store& store, const Options& options,
                                                   const std::optional<std::string>& password,
                                                   const RekeyHooks& hooks = {});

} // namespace qv::store
