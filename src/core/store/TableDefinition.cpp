/*
 * Turns table definitions into the SQL text that creates, indexes and sorts tables, and holds the
 * fixed settings of the store files. The SQL functions only build strings from their arguments and
 * run nothing. Key components reach their column through keyExpression, so an index, its condition
 * and a sort order all name the same stored column, be it the plain one or its folded copy.
 */
#include "store/TableDefinition.h"

#include <array>
#include <stdexcept>

namespace qv::store {

const StoreFileDefinition& storeFileDefinition(StoreFile file) {
    static const std::array<StoreFileDefinition, 5> files = {{
        {StoreFile::Data, "data", "URLDATA.TPS", true},
        {StoreFile::Categories, "cat", "URL_C.TPS", false},
        {StoreFile::CatHtml, "htm", "URL_H.TPS", false},
        {StoreFile::History, "his", "URL_Y.TPS", false},
        {StoreFile::Older, "old", "URL_L.TPS", false},
    }};
    // The enum value serves as the array position, so the rows above must stay in the order of
    // StoreFile.
    return files[static_cast<std::size_t>(file)];
}

int TableDefinition::columnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const ColumnDefinition& TableDefinition::column(const std::string& name) const {
    const int index = columnIndex(name);
    if (index < 0) {
        // A key that names a column the table lacks stops here, before the name gets into any SQL
        // text.
        throw std::logic_error("unknown column " + name + " of " + sqlName);
    }
    return columns[static_cast<std::size_t>(index)];
}

std::string qualifiedName(const TableDefinition& table, const std::string& schema) {
    return schema + "." + table.sqlName;
}

std::string createTableSql(const TableDefinition& table, const std::string& schema) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + qualifiedName(table, schema) +
                      " (Id INTEGER PRIMARY KEY, Revision INTEGER NOT NULL DEFAULT 1";
    for (const auto& column : table.columns) {
        sql += ", " + column.name +
               (column.kind == ColumnKind::Text ? " TEXT NOT NULL DEFAULT ''" : " INTEGER NOT NULL DEFAULT 0");
    }
    // The folded copies come after all declared columns, so the column at index i stays at
    // position i + 2, behind Id and Revision.
    for (const auto& column : table.columns) {
        if (column.folded) {
            sql += ", " + column.name + "_key TEXT NOT NULL DEFAULT ''";
        }
    }
    return sql + ")";
}

std::string keyExpression(const TableDefinition& table, const KeyComponent& component, const std::string& prefix) {
    const auto& column = table.column(component.column);
    // The prefix is put in front unchanged and must bring its own dot: "T." with a folded column
    // Name gives T.Name_key.
    return prefix + (column.folded ? column.name + "_key" : column.name);
}

std::string indexName(const TableDefinition& table, const KeyDefinition& key) {
    return table.sqlName + "_" + key.name;
}

std::string excludesEmptyCondition(const TableDefinition& table, const KeyDefinition& key,
                                   const std::string& prefix) {
    if (!key.excludesEmpty) {
        return {};
    }
    std::string condition = "(";
    for (std::size_t i = 0; i < key.components.size(); ++i) {
        const auto& column = table.column(key.components[i].column);
        // Joined by OR, so a row is left out only when all its components are empty or zero: a
        // plain text A and an integer B give (A <> '' OR B <> 0).
        condition += (i ? " OR " : "") + keyExpression(table, key.components[i], prefix) +
                     (column.kind == ColumnKind::Text ? " <> ''" : " <> 0");
    }
    return condition + ")";
}

std::vector<std::string> createIndexSql(const TableDefinition& table, const std::string& schema) {
    std::vector<std::string> statements;
    for (const auto& key : table.keys) {
        std::string sql = std::string(key.unique ? "CREATE UNIQUE INDEX IF NOT EXISTS " : "CREATE INDEX IF NOT EXISTS ") + schema + "." +
                          indexName(table, key) + " ON " + table.sqlName + " (";
        for (std::size_t i = 0; i < key.components.size(); ++i) {
            sql += (i ? ", " : "") + keyExpression(table, key.components[i]) +
                   (key.components[i].descending ? " DESC" : "");
        }
        sql += ")";
        if (key.excludesEmpty) {
            // Rows that fail the condition are not in the index, so even a unique key accepts
            // several of them.
            sql += " WHERE " + excludesEmptyCondition(table, key);
        }
        statements.push_back(std::move(sql));
    }
    return statements;
}

std::string orderByClause(const TableDefinition& table, const KeyDefinition& key, bool backward,
                          const std::string& prefix) {
    std::string sql = " ORDER BY ";
    for (const auto& component : key.components) {
        // Reading backward flips each component: A, B DESC becomes A DESC, B.
        const bool descending = component.descending != backward;
        sql += keyExpression(table, component, prefix) + (descending ? " DESC, " : ", ");
    }
    // Id settles ties between equal keys and flips too, which makes the backward order the exact
    // reverse of the forward one.
    return sql + prefix + (backward ? "Id DESC" : "Id");
}

} // namespace qv::store
