#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qv::reports {

enum class FieldType {
    Text,   // compared as text; trailing blanks never count
    Number, // a whole number
    Date,   // a day number, 0 for no date
    Flag    // a small number used as a switch (0 off)
};

inline bool isTextType(FieldType type) {
    return type == FieldType::Text;
}

struct CatalogField {
    std::string name; // as registered, e.g. "URL:Location"
    std::string sql;  // the SQL expression the field stands for, e.g. "Locations.Location"
    FieldType type = FieldType::Text;
};

// The fields a filter expression may name, and what each stands for in the caller's query.
// Names are matched without regard to letter case, prefix included.
class FieldCatalog final {
public:
    // `sqlExpression` is the program's own SQL, never user text. It must be usable as an operand
    // as it stands and should not yield NULL (wrap an outer-joined column in ifnull()).
    void add(std::string name, std::string sqlExpression, FieldType type);
    const CatalogField* find(std::string_view name) const;

    // Every URL: field as a column of `locationsTable`; with `categoriesTable` (a table name or an
    // alias of a LEFT JOIN) also the CAT: fields, a missing category reading as blank and 0.
    static FieldCatalog forLocations(std::string_view locationsTable, std::string_view categoriesTable = {});

private:
    std::map<std::string, CatalogField, std::less<>> m_fields; // by folded name
};

} // namespace qv::reports
