#include "store/FormatUpgrade.h"

#include "store/Sqlite.h"
#include "store/StoreFileAccess.h"

#include <algorithm>
#include <chrono>
#include <fstream>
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

// The version 3 format as the program wrote it: that version's defaults with 4 KB pages.
constexpr const char* Version3Settings = "PRAGMA cipher_compatibility = 3; PRAGMA cipher_page_size = 4096;";

// A connection of its own to `path`, keyed and set for `format`; null when it cannot be opened.
sqlite3* openKeyed(const std::filesystem::path& path, const std::string& key, StoredFormat format) {
    const auto mode = opensReadOnly(path) ? AccessMode::ReadOnly : AccessMode::ReadWrite;
    sqlite3* db = nullptr;
    const int flags = (mode == AccessMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(fileUri(path, mode).c_str(), &db, flags, nullptr) != SQLITE_OK ||
        sqlite3_key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK ||
        (format == StoredFormat::Version3 && execute(db, Version3Settings) != SQLITE_OK)) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

class Connection final {
public:
    Connection(const std::filesystem::path& path, const std::string& key, StoredFormat format)
        : m_db(openKeyed(path, key, format)) {}
    explicit Connection(sqlite3* db)
        : m_db(db) {}
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return m_db; }
    void close() {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    bool reads() const {
        Statement probe(m_db, "SELECT count(*) FROM sqlite_master");
        return m_db != nullptr && probe.step() == SQLITE_ROW;
    }

private:
    sqlite3* m_db;
};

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

void removeWithCompanions(const std::filesystem::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix, ignored);
    }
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
    for (const auto format : {StoredFormat::Current, StoredFormat::Version3}) {
        if (Connection(path, key, format).reads()) {
            return format;
        }
    }
    return StoredFormat::Unreadable;
}

FormatSettings attachSettingsFor(StoredFormat format) {
    if (format != StoredFormat::Version3) {
        return {};
    }
    return {"PRAGMA cipher_default_compatibility = 3; PRAGMA cipher_default_page_size = 4096;",
            "PRAGMA cipher_default_compatibility = 4; PRAGMA cipher_default_page_size = 4096;"};
}

bool copyIntoCurrentFormat(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::string& key, std::string& error,
                           const std::function<void(std::int64_t, std::int64_t)>& progress) {
    removeWithCompanions(to);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(fileUri(to, AccessMode::ReadWrite).c_str(), &raw,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    Connection target(raw);
    const auto failed = [&] {
        if (error.empty()) {
            error = to.string() + ": " + errorMessage(target.get());
        }
        target.close();
        removeWithCompanions(to);
        return false;
    };
    if (raw == nullptr || sqlite3_key(raw, key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
        return failed();
    }
    const auto settings = attachSettingsFor(StoredFormat::Version3);
    execute(raw, settings.before);
    Statement attach(raw, "ATTACH DATABASE ?1 AS older KEY ?2");
    attach.bind(1, fileUri(from, AccessMode::ReadOnly));
    attach.bind(2, key);
    const bool attached = attach.step() == SQLITE_DONE;
    attach = Statement();
    execute(raw, settings.after);
    const auto sizes = tableSizes(raw, "older");
    if (!attached || sizes.empty() ||
        std::any_of(sizes.begin(), sizes.end(), [](const auto& size) { return size.second < 0; })) {
        error = from.string() + ": " + errorMessage(raw);
        return failed();
    }
    const auto userVersion = firstInteger(raw, "PRAGMA older.user_version");
    ProgressWatch watch{progress, to, static_cast<std::int64_t>(sizeOf(from)), {}};
    if (progress) {
        sqlite3_progress_handler(raw, ProgressOpcodes, &ProgressWatch::tick, &watch);
    }
    // One transaction: the new file is written once.
    const bool exported =
        execute(raw, "BEGIN") == SQLITE_OK &&
        execute(raw, "SELECT sqlcipher_export('main', 'older')") == SQLITE_OK &&
        execute(raw, "PRAGMA main.user_version = " + std::to_string(userVersion)) == SQLITE_OK &&
        execute(raw, "COMMIT") == SQLITE_OK;
    sqlite3_progress_handler(raw, 0, nullptr, nullptr);
    if (!exported) {
        error = to.string() + ": " + errorMessage(raw);
        execute(raw, "ROLLBACK");
        return failed();
    }
    execute(raw, "DETACH DATABASE older");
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
    return m_file.string() + ".v4";
}

// "URLDATA.TPS.v3", or with a number after it when that name is taken.
std::filesystem::path FormatUpgrade::keptName() const {
    std::filesystem::path kept = m_file.string() + ".v3";
    for (int n = 1; std::filesystem::exists(kept); ++n) {
        kept = m_file.string() + ".v3." + std::to_string(n);
    }
    return kept;
}

FormatUpgradeOutcome FormatUpgrade::run(bool afterCleanCloses, const FormatUpgradeHooks& hooks) {
    const auto folder = m_file.parent_path().empty() ? std::filesystem::path(".") : m_file.parent_path();
    const DirectoryLock lock(folder);
    finishInterrupted(hooks);
    switch (storedFormatOf(m_file, m_key)) {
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
        break;
    }
    if (opensReadOnly(m_file)) {
        return {.status = FormatUpgradeOutcome::Status::KeptOlder, .error = "the folder may not be written"};
    }
    return copy(hooks);
}

FormatUpgradeOutcome FormatUpgrade::copy(const FormatUpgradeHooks& hooks) {
    const auto keptOlder = [](std::string error) {
        return FormatUpgradeOutcome{.status = FormatUpgradeOutcome::Status::KeptOlder,
                                    .error = std::move(error)};
    };
    Connection source(m_file, m_key, StoredFormat::Version3);
    // Leaving the write-ahead log needs the file to itself: no other connection may have it open,
    // or it would go on writing into the old file after the new one has taken its name. Its write
    // lock is then held until the copy is complete.
    if (!source.reads() || firstText(source.get(), "PRAGMA journal_mode = DELETE") != "delete" ||
        execute(source.get(), "BEGIN IMMEDIATE") != SQLITE_OK) {
        return keptOlder("the file is in use");
    }
    const auto kept = keptName();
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
    if (!copyIntoCurrentFormat(m_file, staging(), m_key, error, hooks.progress)) {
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
        removeWithCompanions(staging());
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
    removeWithCompanions(staging());
    std::error_code ignored;
    std::filesystem::remove(journal(), ignored);
}

// Only a file of ours in the older format goes: one of the same name that is something else stays.
void FormatUpgrade::removeKeptCopies() {
    for (int n = 0; n < 100; ++n) {
        const std::filesystem::path kept =
            m_file.string() + ".v3" + (n == 0 ? std::string() : "." + std::to_string(n));
        std::error_code error;
        if (!std::filesystem::exists(kept, error)) {
            if (n > 0) {
                break;
            }
            continue;
        }
        if (storedFormatOf(kept, m_key) == StoredFormat::Version3) {
            removeWithCompanions(kept);
        }
    }
}

} // namespace qv::store
