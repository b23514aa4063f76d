#include "store/FormatUpgrade.h"

#include "store/Sqlite.h"
#include "store/StoreFileAccess.h"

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
// `mayCreate`: files attached to it may be made (an attached file has the rights of the first).
sqlite3* openKeyed(const std::filesystem::path& path, const std::string& key, StoredFormat format,
                   bool mayCreate = false) {
    const auto mode = opensReadOnly(path) ? AccessMode::ReadOnly : AccessMode::ReadWrite;
    sqlite3* db = nullptr;
    int flags = (mode == AccessMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (mayCreate && mode == AccessMode::ReadWrite) {
        flags |= SQLITE_OPEN_CREATE;
    }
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
    Connection(const std::filesystem::path& path, const std::string& key, StoredFormat format,
               bool mayCreate = false)
        : m_db(openKeyed(path, key, format, mayCreate)) {}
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

// Every table's name with its number of rows: what the copy must hold too.
std::vector<std::pair<std::string, std::int64_t>> tableSizes(sqlite3* db, const std::string& schema) {
    std::vector<std::pair<std::string, std::int64_t>> sizes;
    {
        Statement tables(
            db, "SELECT name FROM " + schema +
                    ".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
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
    const FormatUpgradeHooks* hooks;
    std::filesystem::path written;
    std::int64_t total;
    std::chrono::steady_clock::time_point last;

    static int tick(void* data) {
        auto& watch = *static_cast<ProgressWatch*>(data);
        const auto now = std::chrono::steady_clock::now();
        if (now - watch.last >= ProgressInterval) {
            watch.last = now;
            const auto done = static_cast<std::int64_t>(sizeOf(watch.written));
            watch.hooks->progress(std::min(done, watch.total), watch.total);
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
    Connection source(m_file, m_key, StoredFormat::Version3, true);
    // Leaving the write-ahead log needs the file to itself: no other connection may have it open,
    // or it would go on writing into the old file after the new one has taken its name.
    if (!source.reads() || firstText(source.get(), "PRAGMA journal_mode = DELETE") != "delete") {
        return keptOlder("the file is in use");
    }
    const auto sizes = tableSizes(source.get(), "main");
    const auto userVersion = firstInteger(source.get(), "PRAGMA user_version");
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
    const auto forget = [&](std::string error) {
        source.close();
        removeWithCompanions(staging());
        std::error_code ignored;
        std::filesystem::remove(journal(), ignored);
        return keptOlder(std::move(error));
    };
    removeWithCompanions(staging());
    {
        Statement attach(source.get(), "ATTACH DATABASE ?1 AS upgraded KEY ?2");
        attach.bind(1, fileUri(staging(), AccessMode::ReadWrite));
        attach.bind(2, m_key);
        if (attach.step() != SQLITE_DONE) {
            return forget(errorMessage(source.get()));
        }
    }
    ProgressWatch watch{&hooks, staging(), static_cast<std::int64_t>(sizeOf(m_file)), {}};
    if (hooks.progress) {
        sqlite3_progress_handler(source.get(), ProgressOpcodes, &ProgressWatch::tick, &watch);
    }
    // One transaction: the new file is written once, and nobody writes the old one meanwhile.
    const bool exported =
        execute(source.get(), "BEGIN IMMEDIATE") == SQLITE_OK &&
        execute(source.get(), "SELECT sqlcipher_export('upgraded')") == SQLITE_OK &&
        execute(source.get(), "PRAGMA upgraded.user_version = " + std::to_string(userVersion)) == SQLITE_OK &&
        execute(source.get(), "COMMIT") == SQLITE_OK;
    sqlite3_progress_handler(source.get(), 0, nullptr, nullptr);
    if (!exported) {
        const auto error = errorMessage(source.get());
        execute(source.get(), "ROLLBACK");
        return forget(error);
    }
    execute(source.get(), "DETACH DATABASE upgraded");
    source.close();
    {
        Connection copied(staging(), m_key, StoredFormat::Current);
        if (!copied.reads() || firstText(copied.get(), "PRAGMA quick_check") != "ok" ||
            tableSizes(copied.get(), "main") != sizes) {
            return forget("the copy does not hold what the file holds");
        }
    }
    if (hooks.progress) {
        hooks.progress(watch.total, watch.total);
    }
    if (hooks.step) {
        hooks.step("copied");
    }
    if (!writeFileDurably(journal(), std::string(CopiedState) + '\n' + kept.filename().string() + '\n')) {
        return forget("the journal could not be written");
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
