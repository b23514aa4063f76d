#pragma once

#include "store/Records.h"
#include "store/Sqlite.h"
#include "store/TableDefinition.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

// How the fields of a record type map onto the columns of its table, in column order. Plain
// function pointers: binding and reading a record runs for every row of a large table.
template <class R> struct FieldBinding {
    std::string_view (*text)(const R&) = nullptr; // text fields
    std::int64_t (*integer)(const R&) = nullptr;  // whole-number fields, clamped to their range
    void (*setText)(R&, std::string_view) = nullptr; // text fields
    void (*setInteger)(R&, std::int64_t) = nullptr;  // whole-number fields

    SqlValue value(const R& record) const {
        return text ? SqlValue(std::string(text(record))) : SqlValue(integer(record));
    }
};

template <class R> struct RecordLayout {
    const TableDefinition& table;
    std::vector<FieldBinding<R>> fields;
};

// Key numbers per table, in declaration order.
struct LocationsKeys {
    enum : int { K_Location, K_Description, K_Category, K_CategoryLocation, K_Rating, K_Keyword };
};
struct CategoriesKeys {
    enum : int { K_Category };
};
struct CatHtmlKeys {
    enum : int { KeyCategoryHTML };
};
struct HistoryKeys {
    enum : int { KeyType };
};
struct ConfigurationKeys {
    enum : int { KeyDataType };
};
struct OlderLocationsKeys {
    enum : int { K_Location, K_Description, K_Category, K_CategoryLocation, K_Rating, K_Keyword };
};

template <class R> const RecordLayout<R>& recordLayout();

template <> const RecordLayout<LocationsRecord>& recordLayout<LocationsRecord>();
template <> const RecordLayout<CategoriesRecord>& recordLayout<CategoriesRecord>();
template <> const RecordLayout<CatHtmlRecord>& recordLayout<CatHtmlRecord>();
template <> const RecordLayout<HistoryRecord>& recordLayout<HistoryRecord>();
template <> const RecordLayout<ConfigurationRecord>& recordLayout<ConfigurationRecord>();
template <> const RecordLayout<OlderLocationsRecord>& recordLayout<OlderLocationsRecord>();

// The table in the Categories file that holds the category cascades still to be carried on.
inline constexpr const char* CascadeTableName = "qv_cascade";

// The HTML fragment types, in the order the category form offers them.
inline const std::vector<std::string>& fragmentTypes() {
    static const std::vector<std::string> types = {"Replace Title", "Before Category", "Before Category Title",
                                                   "After Category Title", "After Category"};
    return types;
}

} // namespace qv::store
