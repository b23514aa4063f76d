#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;

namespace qv::store {

// The page format of an encrypted store file. Current: the store library's version 4 pages of 4 KB,
// each checked with HMAC-SHA256 (the machines have SHA-256 in hardware; the library's default,
// SHA-512, made every read of a page 15-25 % slower). Older ones it still reads and copies:
// Version3, as the program wrote it on the library's version 3 (4 KB pages, HMAC-SHA1), and
// Version4Defaults, the library's version 4 defaults (HMAC-SHA512).
enum class StoredFormat { Missing, Current, Version3, Version4Defaults, Unreadable };
bool isOlderFormat(StoredFormat format);

// A connection of its own to an encrypted file, keyed and set for `format` (read-only where the
// file or its folder may not be written); null when it cannot be opened.
class EncryptedConnection final {
public:
    EncryptedConnection(const std::filesystem::path& path, const std::string& key, StoredFormat format);
    explicit EncryptedConnection(sqlite3* db)
        : m_db(db) {}
    ~EncryptedConnection();
    EncryptedConnection(const EncryptedConnection&) = delete;
    EncryptedConnection& operator=(const EncryptedConnection&) = delete;

    sqlite3* get() const { return m_db; }
    void close();
    // Whether the key and the format open the file.
    bool reads() const;

private:
    sqlite3* m_db;
};

// Tries the key on the file in each format. The file is looked at through SQLite only.
StoredFormat storedFormatOf(const std::filesystem::path& path, const std::string& key);

// The pragmas that set a connection's own file to `format` (after its key), and those that make
// `format` the default of the files it attaches.
std::string formatSettings(StoredFormat format);
std::string defaultFormatSettings(StoredFormat format);

// Attaches a store file to `db` as `schema`: with a key, read in `format`. Every attach of an
// encrypted file goes this way (the library takes the settings from defaults of the process).
bool attachStoreFile(sqlite3* db, const std::string& uri, const std::string& schema, const std::string& key,
                     StoredFormat format = StoredFormat::Current);

// Copies the encrypted file `from`, of an older format, into a new file `to` of the current one
// under the same key, and checks that the copy holds every table with as many rows. On failure `to`
// is gone and `error` says why. `progress` hears of the bytes written, of about the old file's size.
bool copyIntoCurrentFormat(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::string& key, std::string& error,
                           const std::function<void(std::int64_t done, std::int64_t total)>& progress = {});

// The same for any two encrypted files: `source` read with its format and key, the copy written
// in the current format under `target.key`.
struct CopySource {
    std::filesystem::path path;
    StoredFormat format;
    std::string key;
};
struct CopyTarget {
    std::filesystem::path path;
    std::string key;
};
bool copyEncryptedFile(const CopySource& source, const CopyTarget& target, std::string& error,
                       const std::function<void(std::int64_t done, std::int64_t total)>& progress = {});

struct FormatUpgradeHooks {
    // Once the copy is known to be due: the file's name and the name the old file is to be kept as.
    std::function<void(const std::string& file, const std::string& keptAs)> starting;
    std::function<void(std::int64_t done, std::int64_t total)> progress; // bytes written of about `total`
    std::function<void(std::string_view step)> step; // before each step that is not a write of SQLite's
};

struct FormatUpgradeOutcome {
    enum class Status {
        Current,    // nothing to do
        Upgraded,   // copied into the current format; the old file is kept as `keptAs`
        KeptOlder,  // in the older format still (in use, read-only, or the copy failed): read as it is
        Missing,    // no file yet
        Unreadable, // neither format opens it with this key: whoever opens it reports that
    };
    Status status = Status::Current;
    StoredFormat format = StoredFormat::Current; // of a file KeptOlder
    std::string keptAs;
    std::string error;
};

// Copies an encrypted store file of an older format into the current one, in place. The copy is
// made beside the file (NAME.upgrade) and checked; a journal in the folder says how far it went, so that
// a program stopped at any point leaves either the old file or the new one under the file's name,
// and the next program to run finishes or forgets the copy. The old file is kept as NAME.v3 (or
// NAME.v4 for the library's version 4 defaults) until
// a later start that follows only clean closes. All of it runs under the folder's lock, which every
// program takes before it looks at the file's format.
class FormatUpgrade final {
public:
    FormatUpgrade(std::filesystem::path file, std::string key);

    // `afterCleanCloses`: every program before this one closed the folder's files cleanly, so a
    // file kept from an earlier copy may go.
    [[nodiscard]] FormatUpgradeOutcome run(bool afterCleanCloses, const FormatUpgradeHooks& hooks = {});

private:
    std::filesystem::path journal() const;
    std::filesystem::path staging() const;
    std::filesystem::path keptName(StoredFormat format) const;
    void finishInterrupted(const FormatUpgradeHooks& hooks);
    void finishRenames(const std::filesystem::path& kept, const FormatUpgradeHooks& hooks);
    void removeKeptCopies();
    FormatUpgradeOutcome copy(StoredFormat format, const FormatUpgradeHooks& hooks);

    std::filesystem::path m_file;
    std::string m_key;
};

} // namespace qv::store
