#pragma once

#include "store/Session.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace qv::tps {
class TpsFile;
struct TableInfo;
} // namespace qv::tps

namespace qv::import {

struct OlderImportHooks {
    std::function<void(std::int64_t done, std::int64_t total)> progress; // after every record
    std::function<bool()> cancelRequested;                               // before every record
    // The window reports every duplicate and unknown category as it meets it, and the message
    // waits for the user; qv only counts them.
    bool reportEach = true;
};

struct OlderImportOutcome {
    enum class Status { Finished, Cancelled, Failed };
    Status status = Status::Finished;
    long added = 0;
    long duplicates = 0;
    long unknownCategory = 0;
};

// Copies the locations of an older version's URL_L.TPS into Locations: address, description,
// category, rating and keyword; the site information stays behind. The older file is only read.
class OlderLocationsImport final {
public:
    static constexpr const char* ProcedureName = "ImportURLProcess";
    static constexpr const char* OlderFileName = "URL_L.TPS";

    OlderLocationsImport(store::Session& session, std::filesystem::path file, OlderImportHooks hooks = {});

    // The reasons a file cannot be read are shown in a message ("File Not Found", "Cannot Import").
    [[nodiscard]] OlderImportOutcome run();

    // "3 added, 1 duplicates, 0 with an unknown category".
    static std::string summary(const OlderImportOutcome& outcome);

    // The name as the window shows it once OK is pressed: the file's own name in upper case. The
    // folders before it keep their letter case, since this file system tells cases apart.
    static std::string shownName(const std::string& typed);
    // The file that `name` means: the name itself, else a file in the same folder whose name differs
    // only in letter case (files copied from an older installation keep the case they were given).
    static std::filesystem::path existingFile(const std::filesystem::path& name);

private:
    OlderImportOutcome& fail(OlderImportOutcome& outcome, const std::string& caption,
                             const std::string& text);
    void copyRecords(const tps::TpsFile& file, const tps::TableInfo& table, OlderImportOutcome& outcome);
    bool insert(store::LocationsRecord& record, OlderImportOutcome& outcome);
    bool categoryExists(const store::LocationsRecord& record);

    store::Session& m_session;
    std::filesystem::path m_file;
    OlderImportHooks m_hooks;
};

} // namespace qv::import
