#include "store/FormatUpgrade.h"

#include "store/Rekey.h"
#include "store/Sqlite.h"
#include "store/StoreFileAccess.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace qv::store {
namespace {

constexpr const char* JournalPrefix = ".quorvane-upgrade.";
constexpr const char* CopyingState = "copying";
constexpr const char* CopiedState = "copied";
constexpr auto ProgressInterval = std::chrono::milliseconds(100);
constexpr int ProgressOpcodes = 10000;

// The pragmas of each format, for a connection's own file ("cipher_") or as the defaults of the
// files it attaches ("cipher_default_"). The version 3 format is as the program wrote it: that
// version's defaults with 4 KB pages.
std::string settingsOf(StoredFormat format, const std::string& prefix) {
    switch (format) {
    case StoredFormat::Version3:
        return "PRAGMA " + prefix + "compatibility = 3; PRAGMA " + prefix + "page_size = 4096;";
    case StoredFormat::Version4Defaults:
        return "PRAGMA " + prefix + "compatibility = 4;";
    default:
        break;
    }
    return "PRAGMA " + prefix + "compatibility = 4; PRAGMA " + prefix + "page_size = 4096; PRAGMA " + prefix +
           "hmac_algorithm = HMAC_SHA256; PRAGMA " + prefix + "kdf_algorithm = PBKDF2_HMAC_SHA256;";
}

// The name the old file is kept under, by its format.
const char* keptSuffix(StoredFormat format) {
    return format == StoredFormat::Version3 ? ".v3" : ".v4";
}

// A connection of its own to `path`, keyed and set for `format`; null when it cannot be opened.
sqlite3* openKeyed(const std::filesystem::path& path, const std::string& key, StoredFormat format) {
    const auto mode = opensReadOnly(path) ? AccessMode::ReadOnly : AccessMode::ReadWrite;
    sqlite3* db = nullptr;
    const int flags = (mode == AccessMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(fileUri(path, mode).c_str(), &db, flags, nullptr) != SQLITE_OK ||
        sqlite3_key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK ||
        execute(db, formatSettings(format)) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

} // namespace

EncryptedConnection::EncryptedConnection(const std::filesystem::path& path, const std::string& key,
                                         StoredFormat format)
    : m_db(openKeyed(path, key, format))
    , m_directory(path.parent_path().empty() ? "." : path.parent_path()) {}

EncryptedConnection::~EncryptedConnection() {
    close();
}

void EncryptedConnection::close() {
    if (m_db != nullptr && !m_directory.empty()) {
        keepLogOpenForOthers(m_db, "main", m_directory);
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool EncryptedConnection::reads() const {
    Statement probe(m_db, "SELECT count(*) FROM sqlite_master");
    return m_db != nullptr && probe.step() == SQLITE_ROW;
}

namespace {

std::string firstText(sqlite3* db, const std::string& sql) {
    Statement statement(db, sql);
    return statement.step() == SQLITE_ROW ? statement.text(0) : std::string();
}

std::int64_t firstInteger(sqlite3* db, const std::string& sql) {
    Statement statement(db, sql);
    return statement.step() == SQLITE_ROW ? statement.integer(0) : 0;
}

// Every stored table's name with its number of rows: what the copy must hold too. A virtual table
// (the search index) holds nothing of its own: its tables are counted, and a connection that has
// just copied it does not know it yet.
std::vector<std::pair<std::string, std::int64_t>> tableSizes(sqlite3* db, const std::string& schema) {
    std::vector<std::pair<std::string, std::int64_t>> sizes;
    {
        Statement tables(db, "SELECT name FROM " + schema +
                                 ".sqlite_master WHERE type = 'table' AND rootpage > 0 AND name NOT LIKE "
                                 "'sqlite_%' ORDER BY name");
        while (tables.step() == SQLITE_ROW) {
            sizes.emplace_back(tables.text(0), -1);
        }
    }
    for (auto& [name, rows] : sizes) {
        Statement count(db, "SELECT count(*) FROM " + schema + ".\"" + replaceAll(name, "\"", "\"\"") + "\"");
        rows = count.step() == SQLITE_ROW ? count.integer(0) : -1;
    }
    return sizes;
}

std::uintmax_t sizeOf(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Tells how far the copy has come by the size of the new file, a few times a second.
struct ProgressWatch {
    const std::function<void(std::int64_t, std::int64_t)>& progress;
    std::filesystem::path written;
    std::int64_t total;
    std::chrono::steady_clock::time_point last;

    static int tick(void* data) {
        auto& watch = *static_cast<ProgressWatch*>(data);
        const auto now = std::chrono::steady_clock::now();
        if (now - watch.last >= ProgressInterval) {
            watch.last = now;
            const auto done = static_cast<std::int64_t>(sizeOf(watch.written));
            watch.progress(std::min(done, watch.total), watch.total);
        }
        return 0;
    }
};

} // namespace

StoredFormat storedFormatOf(const std::filesystem::path& path, const std::string& key) {
    if (isUnwritten(path)) {
        return StoredFormat::Missing;
    }
    for (const auto format :
         {StoredFormat::Current, StoredFormat::Version3, StoredFormat::Version4Defaults}) {
        if (EncryptedConnection(path, key, format).reads()) {
            return format;
        }
    }
    return StoredFormat::Unreadable;
}

std::string formatSettings(StoredFormat format) {
    return settingsOf(format, "cipher_");
}

std::string defaultFormatSettings(StoredFormat format) {
    return settingsOf(format, "cipher_default_");
}

// The library reads a file's settings at ATTACH from its defaults, which belong to the whole
// process: they stay those of the current format but while a file of another one is attached,
// under a lock that every attach of an encrypted file takes.
bool attachStoreFile(sqlite3* db, const std::string& uri, const std::string& schema, const std::string& key,
                     StoredFormat format) {
    static std::mutex defaults;
    static std::once_flag current;
    std::lock_guard lock(defaults);
    std::call_once(current, [db] { execute(db, defaultFormatSettings(StoredFormat::Current)); });
    const bool older = !key.empty() && format != StoredFormat::Current;
    if (older) {
        execute(db, defaultFormatSettings(format));
    }
    Statement attach(db, "ATTACH DATABASE ?1 AS " + schema + " KEY ?2");
    attach.bind(1, uri);
    attach.bind(2, key);
    const bool attached = attach.step() == SQLITE_DONE;
    if (older) {
        execute(db, defaultFormatSettings(StoredFormat::Current));
    }
    return attached;
}

bool isOlderFormat(StoredFormat format) {
    return format == StoredFormat::Version3 || format == StoredFormat::Version4Defaults;
}

bool copyIntoCurrentFormat(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::string& key, std::string& error,
                           const std::function<void(std::int64_t, std::int64_t)>& progress) {
    return copyEncryptedFile({from, storedFormatOf(from, key), key}, {to, key}, error, progress);
}

bool copyEncryptedFile(const CopySource& source, const CopyTarget& target, std::string& error,
                       const std::function<void(std::int64_t, std::int64_t)>& progress) {
    const auto& from = source.path;
    const auto& to = target.path;
    removeStoreFile(to);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(fileUri(to, AccessMode::ReadWrite).c_str(), &raw,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    EncryptedConnection copy(raw);
    const auto failed = [&] {
        if (error.empty()) {
            error = to.string() + ": " + errorMessage(copy.get());
        }
        copy.close();
        removeStoreFile(to);
        return false;
    };
    if (raw == nullptr ||
        sqlite3_key(raw, target.key.data(), static_cast<int>(target.key.size())) != SQLITE_OK) {
        return failed();
    }
    execute(raw, formatSettings(StoredFormat::Current));
    const bool attached =
        attachStoreFile(raw, fileUri(from, AccessMode::ReadOnly), "source", source.key, source.format);
    const auto sizes = tableSizes(raw, "source");
    if (!attached || sizes.empty() ||
        std::any_of(sizes.begin(), sizes.end(), [](const auto& size) { return size.second < 0; })) {
        error = from.string() + ": " + errorMessage(raw);
        return failed();
    }
    const auto userVersion = firstInteger(raw, "PRAGMA source.user_version");
    ProgressWatch watch{progress, to, static_cast<std::int64_t>(sizeOf(from)), {}};
    if (progress) {
        sqlite3_progress_handler(raw, ProgressOpcodes, &ProgressWatch::tick, &watch);
    }
    // One transaction: the new file is written once.
    const bool exported =
        execute(raw, "BEGIN") == SQLITE_OK &&
        execute(raw, "SELECT sqlcipher_export('main', 'source')") == SQLITE_OK &&
        execute(raw, "PRAGMA main.user_version = " + std::to_string(userVersion)) == SQLITE_OK &&
        execute(raw, "COMMIT") == SQLITE_OK;
    sqlite3_progress_handler(raw, 0, nullptr, nullptr);
    if (!exported) {
        error = to.string() + ": " + errorMessage(raw);
        execute(raw, "ROLLBACK");
        return failed();
    }
    execute(raw, "DETACH DATABASE source");
    if (firstText(raw, "PRAGMA quick_check") != "ok" || tableSizes(raw, "main") != sizes) {
        error = to.string() + ": the copy does not hold what " + from.filename().string() + " holds";
        return failed();
    }
    if (progress) {
        progress(watch.total, watch.total);
    }
    return true;
}

FormatUpgrade::FormatUpgrade(std::filesystem::path file, std::string key)
    : m_file(std::move(file))
    , m_key(std::move(key)) {}

std::filesystem::path FormatUpgrade::journal() const {
    return m_file.parent_path() / (JournalPrefix + m_file.filename().string());
}

std::filesystem::path FormatUpgrade::staging() const {
    return m_file.string() + ".upgrade";
}

// "URLDATA.TPS.v3", or with a number after it when that name is taken.
std::filesystem::path FormatUpgrade::keptName(StoredFormat format) const {
    const std::string base = m_file.string() + keptSuffix(format);
    std::filesystem::path kept = base;
    for (int n = 1; std::filesystem::exists(kept); ++n) {
        kept = base + "." + std::to_string(n);
    }
    return kept;
}

FormatUpgradeOutcome FormatUpgrade::run(bool afterCleanCloses, const FormatUpgradeHooks& hooks) {
    const auto folder = m_file.parent_path().empty() ? std::filesystem::path(".") : m_file.parent_path();
    const DirectoryLock lock(folder);
    DataFileRekey::finishInterrupted(m_file);
    finishInterrupted(hooks);
    const auto format = storedFormatOf(m_file, m_key);
    switch (format) {
    case StoredFormat::Missing:
        return {.status = FormatUpgradeOutcome::Status::Missing};
    case StoredFormat::Unreadable:
        return {.status = FormatUpgradeOutcome::Status::Unreadable};
    case StoredFormat::Current:
        if (afterCleanCloses) {
            removeKeptCopies();
        }
        return {.status = FormatUpgradeOutcome::Status::Current};
    case StoredFormat::Version3:
    case StoredFormat::Version4Defaults:
        break;
    }
    if (opensReadOnly(m_file)) {
        return {.status = FormatUpgradeOutcome::Status::KeptOlder,
                .format = format,
                .error = "the folder may not be written"};
    }
    return copy(format, hooks);
}

FormatUpgradeOutcome FormatUpgrade::copy(StoredFormat format, const FormatUpgradeHooks& hooks) {
    const auto keptOlder = [format](std::string error) {
        return FormatUpgradeOutcome{
            .status = FormatUpgradeOutcome::Status::KeptOlder, .format = format, .error = std::move(error)};
    };
    EncryptedConnection source(m_file, m_key, format);
    // Leaving the write-ahead log needs the file to itself: no other connection may have it open,
    // or it would go on writing into the old file after the new one has taken its name. Its write
    // lock is then held until the copy is complete.
    if (!source.reads() || firstText(source.get(), "PRAGMA journal_mode = DELETE") != "delete" ||
        execute(source.get(), "BEGIN IMMEDIATE") != SQLITE_OK) {
        return keptOlder("the file is in use");
    }
    const auto kept = keptName(format);
    if (hooks.starting) {
        hooks.starting(m_file.filename().string(), kept.filename().string());
    }
    if (hooks.step) {
        hooks.step("journal");
    }
    if (!writeFileDurably(journal(), std::string(CopyingState) + '\n')) {
        return keptOlder("the journal could not be written");
    }
    std::string error;
    if (!copyEncryptedFile({m_file, format, m_key}, {staging(), m_key}, error, hooks.progress)) {
        source.close();
        std::error_code ignored;
        std::filesystem::remove(journal(), ignored);
        return keptOlder(error);
    }
    source.close();
    if (hooks.step) {
        hooks.step("copied");
    }
    if (!writeFileDurably(journal(), std::string(CopiedState) + '\n' + kept.filename().string() + '\n')) {
        removeStoreFile(staging());
        std::error_code ignored;
        std::filesystem::remove(journal(), ignored);
        return keptOlder("the journal could not be written");
    }
    finishRenames(kept, hooks);
    return {.status = FormatUpgradeOutcome::Status::Upgraded, .keptAs = kept.filename().string()};
}

// The old file is kept under a second name of its own before the new one takes the file's name in
// one step: a program that stops in between finds one or the other under it. While the new one is
// still beside it, the file under the name is the old one.
void FormatUpgrade::finishRenames(const std::filesystem::path& kept, const FormatUpgradeHooks& hooks) {
    const auto folder = m_file.parent_path().empty() ? std::filesystem::path(".") : m_file.parent_path();
    std::error_code error;
    if (std::filesystem::exists(staging(), error)) {
        if (hooks.step) {
            hooks.step("keep old");
        }
        std::filesystem::remove(kept, error);
        std::filesystem::create_hard_link(m_file, kept, error);
        if (error) {
            // A file system without links gets a copy.
            std::filesystem::copy_file(m_file, kept, std::filesystem::copy_options::overwrite_existing,
                                       error);
        }
        syncDirectory(folder);
        if (hooks.step) {
            hooks.step("new in place");
        }
        std::filesystem::rename(staging(), m_file, error);
        syncDirectory(folder);
    }
    if (hooks.step) {
        hooks.step("done");
    }
    std::filesystem::remove(journal(), error);
}

void FormatUpgrade::finishInterrupted(const FormatUpgradeHooks& hooks) {
    std::ifstream journalFile(journal());
    if (!journalFile) {
        return;
    }
    std::string state;
    std::string keptAs;
    std::getline(journalFile, state);
    std::getline(journalFile, keptAs);
    journalFile.close();
    if (state == CopiedState && !keptAs.empty() && keptAs.find('/') == std::string::npos) {
        finishRenames(m_file.parent_path() / keptAs, hooks);
        return;
    }
    // The copy had not been completed: the old file is whole under its name.
    removeStoreFile(staging());
    std::error_code ignored;
    std::filesystem::remove(journal(), ignored);
}

// Only a file of ours in an older format goes: one of the same name that is something else stays.
void FormatUpgrade::removeKeptCopies() {
    for (const auto format : {StoredFormat::Version3, StoredFormat::Version4Defaults}) {
        const std::string base = m_file.string() + keptSuffix(format);
        std::error_code error;
        for (int n = 0; n < 100; ++n) {
            const std::filesystem::path kept = n == 0 ? base : base + "." + std::to_string(n);
            if (!std::filesystem::exists(kept, error)) {
                if (n > 0) {
                    break;
                }
                continue;
            }
            if (storedFormatOf(kept, m_key) == format) {
                removeStoreFile(kept);
            }
        }
    }
}

} // namespace qv::store
