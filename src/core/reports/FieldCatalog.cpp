#include "reports/FieldCatalog.h"

#include "shell/Text.h"

#include <utility>

namespace qv::reports {

void FieldCatalog::add(std::string name, std::string sqlExpression, FieldType type) {
    // The key is made before the name is moved into the field. A second field whose name folds to
    // the same key replaces the first.
    auto key = shell::foldCase(name);
    m_fields.insert_or_assign(std::move(key), CatalogField{std::move(name), std::move(sqlExpression), type});
}

// The pointer leads into the map: it stays valid while other fields are added, but not beyond the
// catalog's life.
const CatalogField* FieldCatalog::find(std::string_view name) const {
    const auto found = m_fields.find(shell::foldCase(name));
    return found == m_fields.end() ? nullptr : &found->second;
}

FieldCatalog FieldCatalog::forLocations(std::string_view locationsTable, std::string_view categoriesTable) {
    struct Column {
        const char* name;
        FieldType type;
    };
    static constexpr Column locationColumns[] = {
        {"Location", FieldType::Text},      {"Description", FieldType::Text},
        {"Category", FieldType::Text},      {"Rating", FieldType::Number},
        {"Keyword", FieldType::Text},       {"LastVisit", FieldType::Date},
        {"LastValidated", FieldType::Date}, {"Validated", FieldType::Flag},
        {"MovedTo", FieldType::Text},       {"Comments", FieldType::Text},
        {"UserName", FieldType::Text},      {"Password", FieldType::Text},
        {"Custom1", FieldType::Text},       {"Custom2", FieldType::Text},
        {"Custom3", FieldType::Text},       {"OriginalFilename", FieldType::Text},
        {"SiteInfo", FieldType::Text},      {"LastError", FieldType::Text},
    };
    static constexpr Column categoryColumns[] = {
        {"Category", FieldType::Text}, {"Flag", FieldType::Flag}, {"Description", FieldType::Text}};

    FieldCatalog catalog;
    const std::string locations(locationsTable);
    for (const auto& column : locationColumns) {
        catalog.add(std::string("URL:") + column.name, locations + "." + column.name, column.type);
    }
    if (!categoriesTable.empty()) {
        const std::string categories(categoriesTable);
        for (const auto& column : categoryColumns) {
            const char* blank = isTextType(column.type) ? "''" : "0";
            catalog.add(std::string("CAT:") + column.name,
                        "ifnull(" + categories + "." + column.name + ", " + blank + ")", column.type);
        }
    }
    return catalog;
}

} // namespace qv::reports
