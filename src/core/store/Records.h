#pragma once

#include "store/FixedText.h"

#include <cstdint>

namespace qv::store {

// Where a record lives in its table: 0 until it is stored. The revision rises with every stored
// change, so an update can tell that someone else changed the record since it was read.
struct RecordIdentity {
    std::int64_t rowId = 0;
    std::int64_t revision = 0;

    friend bool operator==(const RecordIdentity&, const RecordIdentity&) = default;
};

// Day numbers count from 28 December 1800 (day 4 is 1 January 1801, 0 is no date); times are
// hundredths of a second since midnight plus one (0 is no time).
using DayNumber = std::int32_t;
using TimeOfDay = std::int32_t;

inline constexpr std::size_t MemoWidth = 1000;

// Locations (prefix URL), stored in URLDATA with encryption.
struct LocationsRecord {
    RecordIdentity identity;
    FixedText<2048> Location;
    FixedText<255> Description;
    FixedText<50> Category;
    std::int32_t Rating = 0; // -99..99
    FixedText<10> Keyword;
    DayNumber LastVisit = 0;
    DayNumber LastValidated = 0;
    std::int32_t Validated = 0; // 0 never tested, 1 passed, 2 failed
    FixedText<2048> MovedTo;
    FixedText<1024> Comments;
    FixedText<40> UserName;
    FixedText<20> Password;
    FixedText<60> Custom1;
    FixedText<60> Custom2;
    FixedText<60> Custom3;
    FixedText<255> OriginalFilename;
    FixedText<MemoWidth> SiteInfo;
    // Why the last test failed ("404 Not Found", "host not found"); empty once a test passes.
    FixedText<255> LastError;

    friend bool operator==(const LocationsRecord&, const LocationsRecord&) = default;
};

// Categories (prefix CAT), URL_C.
struct CategoriesRecord {
    RecordIdentity identity;
    FixedText<50> Category;
    std::int32_t Flag = 0;
    FixedText<MemoWidth> Description;

    friend bool operator==(const CategoriesRecord&, const CategoriesRecord&) = default;
};

// CatHTML (prefix HTM), URL_H: the HTML fragments the export places around a category.
struct CatHtmlRecord {
    RecordIdentity identity;
    FixedText<50> Category;
    FixedText<30> TypeOfHTML;
    FixedText<MemoWidth> HTMLtoAdd;

    friend bool operator==(const CatHtmlRecord&, const CatHtmlRecord&) = default;
};

// History (prefix HIS), URL_Y: file names used before by the import and export windows.
struct HistoryRecord {
    RecordIdentity identity;
    FixedText<10> Type;
    FixedText<255> FieldContents;
    DayNumber Date = 0;
    TimeOfDay Time = 0;

    friend bool operator==(const HistoryRecord&, const HistoryRecord&) = default;
};

// Configuration (prefix CF), stored in URLDATA with encryption: one record per setting.
struct ConfigurationRecord {
    RecordIdentity identity;
    FixedText<40> DataType;
    FixedText<255> DataValue;

    friend bool operator==(const ConfigurationRecord&, const ConfigurationRecord&) = default;
};

// The locations table of the program's first versions (prefix ILOC), read by the old-database import.
struct OlderLocationsRecord {
    RecordIdentity identity;
    FixedText<255> Location;
    FixedText<100> Description;
    FixedText<30> Category;
    std::int32_t Rating = 0;
    FixedText<10> Keyword;
    FixedText<MemoWidth> SiteInfo;

    friend bool operator==(const OlderLocationsRecord&, const OlderLocationsRecord&) = default;
};

} // namespace qv::store
