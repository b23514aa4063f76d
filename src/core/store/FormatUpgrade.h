#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qv::store {

// The page format of an encrypted store file: the store library's own (Current), or the one that
// its version 3 wrote (Version3: 4 KB pages, HMAC-SHA1), which it still reads.
enum class StoredFormat { Missing, Current, Version3, Unreadable };

// Tries the key on the file in each format. The file is looked at through SQLite only.
StoredFormat storedFormatOf(const std::filesystem::path& path, const std::string& key);

// The ATTACH settings that read a file of the given format on a connection whose defaults are the
// library's own: run `before` ahead of the ATTACH and `after` behind it.
struct FormatSettings {
    std::string before;
    std::string after;
};
FormatSettings attachSettingsFor(StoredFormat format);

// Copies the encrypted file `from`, of the older format, into a new file `to` of the current one
// under the same key, and checks that the copy holds every table with as many rows. On failure `to`
// is gone and `error` says why. `progress` hears of the bytes written, of about the old file's size.
bool copyIntoCurrentFormat(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::string& key, std::string& error,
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
    std::string keptAs;
    std::string error;
};

// Copies an encrypted store file of the older format into the current one, in place. The copy is
// made beside the file (NAME.v4) and checked; a journal in the folder says how far it went, so that
// a program stopped at any point leaves either the old file or the new one under the file's name,
// and the next program to run finishes or forgets the copy. The old file is kept as NAME.v3 until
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
    std::filesystem::path keptName() const;
    void finishInterrupted(const FormatUpgradeHooks& hooks);
    void finishRenames(const std::filesystem::path& kept, const FormatUpgradeHooks& hooks);
    void removeKeptCopies();
    FormatUpgradeOutcome copy(const FormatUpgradeHooks& hooks);

    std::filesystem::path m_file;
    std::string m_key;
};

} // namespace qv::store
