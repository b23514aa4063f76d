/*
 * Test rows are given as plain structs, one per table record, and turned into TPS writers or a
 * folder of files. Members left unset come out as blanks, zeros or a missing memo. Texts longer
 * than their field are cut to its length, while siteInfo, a category's description and a
 * fragment's html are memos, stored outside the record.
 */
#pragma once

#include "support/TpsWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// Data files of an older installation, written in the older format with the layouts of its tables.

struct OlderLocation {
    std::string location;
    std::string description;
    std::string category;
    // Stored as a packed decimal of two bytes, which has room for three digits.
    int rating = 0;
    std::string keyword;
    std::string siteInfo;
};

// URL_L.TPS of the program's first versions.
TpsTableLayout olderLocationsTable();
TpsWriter olderLocationsWriter(const std::vector<OlderLocation>& locations);

struct OldLocation {
    std::string location;
    std::string description;
    std::string category;
    int rating = 0;
    std::string keyword;
    // Written as the four bytes of the number just as given, with no conversion of dates.
    std::int32_t lastVisit = 0;
    std::int32_t lastValidated = 0;
    // One byte in the record, so values from 0 to 255 survive.
    int validated = 0;
    std::string movedTo;
    std::string comments;
    std::string userName;
    std::string password;
    std::string custom1;
    std::string custom2;
    std::string custom3;
    std::string originalFilename;
    std::string siteInfo;
};

struct OldCategory {
    std::string category;
    std::string description;
};

struct OldFragment {
    std::string category;
    std::string type;
    std::string html;
};

struct OldHistory {
    std::string type;
    std::string fieldContents;
    std::int32_t date = 0;
    std::int32_t time = 0;
};

struct OldDataFolder {
    std::vector<OldLocation> locations;
    // Name and value of each setting; they share a file with the locations.
    std::vector<std::pair<std::string, std::string>> configuration;
    std::vector<OldCategory> categories;
    std::vector<OldFragment> fragments;
    std::vector<OldHistory> history;
};

// Writes URLDATA.TPS (Locations and Configuration, under `owner`), URL_C.TPS, URL_H.TPS and
// URL_Y.TPS into `directory`.
void writeOldDataFolder(const std::filesystem::path& directory, const OldDataFolder& folder,
                        const std::string& owner, const TpsWriteOptions& options = {});

TpsWriter oldLocationsWriter(const std::vector<OldLocation>& locations,
                             const std::vector<std::pair<std::string, std::string>>& configuration);
TpsWriter oldCategoriesWriter(const std::vector<OldCategory>& categories);
TpsWriter oldFragmentsWriter(const std::vector<OldFragment>& fragments);
TpsWriter oldHistoryWriter(const std::vector<OldHistory>& history);

} // namespace qv::test
