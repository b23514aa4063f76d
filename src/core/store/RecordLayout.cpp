/*
 * Describes the database tables and ties each one to a C++ record type. A table function builds
 * its definition (columns, keys, version, upgrade steps) once, and the matching recordLayout
 * specialization joins that definition to accessors made from pointers to members. Column and
 * accessor are paired by position alone, so both lists must change together; two swapped text
 * accessors would still compile and put values in the wrong columns. Definitions and layouts are
 * function-local statics: they are built on first use, and the table reference inside a layout
 * stays valid afterwards.
 */
#include "store/RecordLayout.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace qv::store {
namespace {

template <class T> struct MemberOf;
// Takes a pointer-to-member type apart to recover the class, so text<&R::Location>() needs no
// second template argument for the record.
template <class R, class F> struct MemberOf<F R::*> { using Record = R; };

// The member is a template argument, so the lambdas capture nothing and convert to the plain
// function pointers FieldBinding holds. The integer pointers stay null; FieldBinding::value()
// tests the text pointer to choose the kind of value.
template <auto Member> auto text() {
    using R = typename MemberOf<decltype(Member)>::Record;
    FieldBinding<R> binding;
    binding.text = [](const R& record) { return std::string_view((record.*Member).str()); };
    binding.setText = [](R& record, std::string_view value) { record.*Member = value; };
    return binding;
}

// The bounds apply when a value is taken from the record, not when one is put in: with -99..99, a
// Rating of 150 is handed out as 99, while setInteger keeps 150 in the member. std::clamp needs
// one common type, so the member must be a std::int32_t.
template <auto Member, std::int32_t Low = INT32_MIN, std::int32_t High = INT32_MAX> auto integer() {
    using R = typename MemberOf<decltype(Member)>::Record;
    FieldBinding<R> binding;
    binding.integer = [](const R& record) {
        return static_cast<std::int64_t>(std::clamp(record.*Member, Low, High));
    };
    binding.setInteger = [](R& record, std::int64_t value) {
        record.*Member = static_cast<std::int32_t>(value);
    };
    return binding;
}

// In the tables below, the text columns marked folded are exactly those that a key uses; keep to
// this when a key gains a column.
ColumnDefinition textColumn(const char* name, bool folded = false) {
    return {name, ColumnKind::Text, folded};
}
ColumnDefinition integerColumn(const char* name) {
    return {name, ColumnKind::Integer, false};
}

// The six location keys are shared by the current and the older locations layout.
std::vector<KeyDefinition> locationKeys() {
    // The order must match the enums LocationsKeys and OlderLocationsKeys, which number the keys
    // from 0: K_Rating is 4 in both. A key may use only columns that both tables have, which rules
    // out LastVisit, for example.
    return {
        {"K_Location", "Site Location", {{"Location"}}, true, true},
        {"K_Description", "Site Description", {{"Description"}}, false, true},
        {"K_Category", "Category", {{"Category"}, {"Description"}}, false, false},
        {"K_CategoryLocation", "Category then Location", {{"Category"}, {"Location"}}, false, true},
        {"K_Rating", "Rating", {{"Rating", true}, {"Description"}, {"Location"}}, false, false},
        {"K_Keyword", "Keyword", {{"Keyword"}, {"Description"}, {"Location"}}, false, false},
    };
}

// An upgrade step carries the version it starts from: step 6 leads to version 7, step 7 to version
// 8, so a new step goes with a raised version number. SQLite accepts an added NOT NULL column only
// with a default that is not null. It also appends the column at the table's end, whereas the list
// has OriginalFilename before SiteInfo, so SQL should name columns rather than rely on their
// stored order.
const TableDefinition& locationsTable() {
    static const TableDefinition table{
        "QUORVA",
        "URL",
        "Locations",
        "URLDATA.TPS",
        StoreFile::Data,
        8,
        {textColumn("Location", true), textColumn("Description", true), textColumn("Category", true),
         integerColumn("Rating"), textColumn("Keyword", true), integerColumn("LastVisit"),
         integerColumn("LastValidated"), integerColumn("Validated"), textColumn("MovedTo"),
         textColumn("Comments"), textColumn("UserName"), textColumn("Password"), textColumn("Custom1"),
         textColumn("Custom2"), textColumn("Custom3"), textColumn("OriginalFilename"), textColumn("SiteInfo"),
         textColumn("LastError")},
        locationKeys(),
        // Version 7 added the name of the shortcut file a location was imported from, version 8 why
        // its last link test failed.
        {{6, {"ALTER TABLE {T} ADD COLUMN OriginalFilename TEXT NOT NULL DEFAULT ''"}},
         {7, {"ALTER TABLE {T} ADD COLUMN LastError TEXT NOT NULL DEFAULT ''"}}},
    };
    return table;
}

// A category's new name or its deletion, committed with the change of the category itself and
// carried on to its fragments and locations afterwards (CategoryCascade.cpp).
const std::string& cascadeTableSql() {
    // The statement serves both as an upgrade step and as part of the table definition, so IF NOT
    // EXISTS lets it meet a table that is already there. An insert must supply Kind and OldKey,
    // which have no default; NewName and NewKey become empty when left out.
    static const std::string sql = "CREATE TABLE IF NOT EXISTS {S}." + std::string(CascadeTableName) +
                                   " (Id INTEGER PRIMARY KEY, Kind TEXT NOT NULL, OldKey TEXT NOT NULL,"
                                   " NewName TEXT NOT NULL DEFAULT '', NewKey TEXT NOT NULL DEFAULT '')";
    return sql;
}

const TableDefinition& categoriesTable() {
    static const TableDefinition table{
        "Categories",
        "CAT",
        "Categories",
        "URL_C.TPS",
        StoreFile::Categories,
        3,
        {textColumn("Category", true), integerColumn("Flag"), textColumn("Description")},
        {{"K_Category", "Category", {{"Category"}}, true, true}},
        // Version 3 keeps the cascades of category changes that are still to be carried on.
        {{2, {cascadeTableSql()}}},
        {cascadeTableSql()},
    };
    return table;
}

const TableDefinition& catHtmlTable() {
    static const TableDefinition table{
        "CatHTML",
        "HTM",
        "CatHTML",
        "URL_H.TPS",
        StoreFile::CatHtml,
        2,
        {textColumn("Category", true), textColumn("TypeOfHTML", true), textColumn("HTMLtoAdd")},
        {{"KeyCategoryHTML", "Category - Add HTML", {{"Category"}, {"TypeOfHTML"}}, true, true}},
        {},
    };
    return table;
}

// Key parts are found by name, so their order is free of the column order: FieldContents is the
// second column but the last part of the key, after Date and Time.
const TableDefinition& historyTable() {
    static const TableDefinition table{
        "History",
        "HIS",
        "History",
        "URL_Y.TPS",
        StoreFile::History,
        0,
        {textColumn("Type", true), textColumn("FieldContents", true), integerColumn("Date"),
         integerColumn("Time")},
        {{"KeyType",
          "HIS:KeyType",
          {{"Type"}, {"Date", true}, {"Time", true}, {"FieldContents"}},
          true,
          true}},
        {},
    };
    return table;
}

// Shares StoreFile::Data with the locations table but has its own version number, 2 beside 8.
const TableDefinition& configurationTable() {
    static const TableDefinition table{
        "Configuration",
        "CF",
        "Configuration",
        "Configuration [Configuration]",
        StoreFile::Data,
        2,
        {textColumn("DataType", true), textColumn("DataValue")},
        {{"KeyDataType", "Data Type", {{"DataType"}}, true, true}},
        {},
    };
    return table;
}

// Has the same stored name, Locations, as the current table; StoreFile::Older tells the two apart.
const TableDefinition& olderLocationsTable() {
    static const TableDefinition table{
        "ImportQUORVA",
        "ILOC",
        "Locations",
        "URL_L.TPS",
        StoreFile::Older,
        0,
        {textColumn("Location", true), textColumn("Description", true), textColumn("Category", true),
         integerColumn("Rating"), textColumn("Keyword", true), textColumn("SiteInfo")},
        locationKeys(),
        {},
    };
    return table;
}

} // namespace

// The day numbers use the full 32-bit range and pass unchanged, while Validated is held to one
// byte's range: -1 is handed out as 0 and 300 as 255.
template <> const RecordLayout<LocationsRecord>& recordLayout<LocationsRecord>() {
    using R = LocationsRecord;
    static const RecordLayout<R> layout{
        locationsTable(),
        {text<&R::Location>(), text<&R::Description>(), text<&R::Category>(), integer<&R::Rating, -99, 99>(),
         text<&R::Keyword>(), integer<&R::LastVisit>(), integer<&R::LastValidated>(),
         integer<&R::Validated, 0, 255>(), text<&R::MovedTo>(), text<&R::Comments>(), text<&R::UserName>(),
         text<&R::Password>(), text<&R::Custom1>(), text<&R::Custom2>(), text<&R::Custom3>(),
         text<&R::OriginalFilename>(), text<&R::SiteInfo>(), text<&R::LastError>()}};
    return layout;
}

template <> const RecordLayout<CategoriesRecord>& recordLayout<CategoriesRecord>() {
    using R = CategoriesRecord;
    static const RecordLayout<R> layout{
        categoriesTable(), {text<&R::Category>(), integer<&R::Flag, 0, 255>(), text<&R::Description>()}};
    return layout;
}

template <> const RecordLayout<CatHtmlRecord>& recordLayout<CatHtmlRecord>() {
    using R = CatHtmlRecord;
    static const RecordLayout<R> layout{
        catHtmlTable(), {text<&R::Category>(), text<&R::TypeOfHTML>(), text<&R::HTMLtoAdd>()}};
    return layout;
}

template <> const RecordLayout<HistoryRecord>& recordLayout<HistoryRecord>() {
    using R = HistoryRecord;
    static const RecordLayout<R> layout{
        historyTable(),
        {text<&R::Type>(), text<&R::FieldContents>(), integer<&R::Date>(), integer<&R::Time>()}};
    return layout;
}

// Both fields are text, so a numeric setting has to be converted by whoever reads or writes it.
template <> const RecordLayout<ConfigurationRecord>& recordLayout<ConfigurationRecord>() {
    using R = ConfigurationRecord;
    static const RecordLayout<R> layout{configurationTable(), {text<&R::DataType>(), text<&R::DataValue>()}};
    return layout;
}

// Rating has the same bounds as in the current layout, so an imported value fits there without
// further clamping.
template <> const RecordLayout<OlderLocationsRecord>& recordLayout<OlderLocationsRecord>() {
    using R = OlderLocationsRecord;
    static const RecordLayout<R> layout{olderLocationsTable(),
                                        {text<&R::Location>(), text<&R::Description>(), text<&R::Category>(),
                                         integer<&R::Rating, -99, 99>(), text<&R::Keyword>(),
                                         text<&R::SiteInfo>()}};
    return layout;
}

} // namespace qv::store
