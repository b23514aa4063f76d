#pragma once

#include "shell/ErrorManager.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::store {

struct MigrationHooks {
    std::function<void(std::int64_t done, std::int64_t total)> progress; // after every record
    std::function<bool()> cancelRequested;                               // before every record
};

struct MigrationCount {
    std::string table; // "Locations", "Categories", …
    std::int64_t copied = 0;
    std::int64_t duplicates = 0; // records whose unique key another record of the table holds already
};

struct MigrationOutcome {
    enum class Status { Copied, NothingToCopy, WrongOwner, Failed, Cancelled };
    Status status = Status::Copied;
    std::vector<MigrationCount> counts;
    std::vector<std::string> keptAs; // the old files' new names
    std::string error;               // what failed, for Failed and WrongOwner
};

// The data files of a folder that are still in an older version's format, and their copy into the
// new format. Every table is copied with every field and memo into new files made beside the old
// ones; only when all of them are complete do the old files step aside (renamed "….old") and the
// new ones take their names. A copy that fails or is cancelled leaves the folder as it was.
class OlderDataFolder final {
public:
    // `ownerPassword` is the store's: the new URLDATA.TPS is encrypted under it.
    OlderDataFolder(shell::ErrorManager& errors, std::filesystem::path directory, std::string ownerPassword);

    // The names of the data files in the older format, URLDATA.TPS first.
    std::vector<std::string> olderFiles() const;

    // `oldOwner` opens the older URLDATA.TPS (the store's own owner password, unless the old
    // installation used another one).
    [[nodiscard]] MigrationOutcome copy(const std::string& oldOwner, const MigrationHooks& hooks = {});

    // Completes the renames of a copy that was interrupted after its new files were complete.
    void finishInterrupted();

    // One line per table: "Locations: 3 records copied".
    static std::string countText(const MigrationOutcome& outcome);

private:
    std::filesystem::path staging() const;

    shell::ErrorManager& m_errors;
    std::filesystem::path m_directory;
    std::string m_ownerPassword;
};

} // namespace qv::store
