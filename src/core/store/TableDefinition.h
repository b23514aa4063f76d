#pragma once

#include <string>
#include <vector>

namespace qv::store {

// The physical store files. URLDATA holds two tables and is encrypted under the owner password.
enum class StoreFile { Data, Categories, CatHtml, History, Older };

struct StoreFileDefinition {
    StoreFile id;
    const char* schemaAlias; // the name under which a session attaches the file
    const char* fileName;    // in the data directory; the older file's name is chosen at run time
    bool encrypted;
};

const StoreFileDefinition& storeFileDefinition(StoreFile file);

enum class ColumnKind { Text, Integer };

struct ColumnDefinition {
    std::string name;    // the field name without prefix, also the SQL column
    ColumnKind kind;
    bool folded = false; // keeps a case-folded copy "<name>_key" for case-insensitive keys
};

struct KeyComponent {
    std::string column;
    bool descending = false;
};

struct KeyDefinition {
    std::string name;        // "K_Location"
    std::string description; // used in messages: "Site Location"
    std::vector<KeyComponent> components;
    bool unique = false;
    bool excludesEmpty = false;
};

// One step that brings a table from `fromVersion` to `fromVersion + 1`. "{T}" in a statement stands
// for the schema-qualified table name, "{S}" for the schema alias and "{N}" for the bare table name.
struct Migration {
    int fromVersion;
    std::vector<std::string> statements;
};

struct TableDefinition {
    std::string label;       // "QUORVA"
    std::string prefix;      // "URL"
    std::string sqlName;     // "Locations"
    std::string messageName; // the table's name in messages (%File)
    StoreFile file;
    int version;
    std::vector<ColumnDefinition> columns;
    std::vector<KeyDefinition> keys;
    std::vector<Migration> migrations;
    // Tables of the store's own that live in the same file and are created with this one ("{S}"
    // stands for the schema alias).
    std::vector<std::string> companionTables;

    int columnIndex(const std::string& column) const;
    const ColumnDefinition& column(const std::string& name) const;
};

// SQL text for the definitions. `schema` is the attached alias of the table's file.
std::string qualifiedName(const TableDefinition& table, const std::string& schema);
std::string createTableSql(const TableDefinition& table, const std::string& schema);
std::vector<std::string> createIndexSql(const TableDefinition& table, const std::string& schema);
std::string keyExpression(const TableDefinition& table, const KeyComponent& component,
                          const std::string& prefix = {});
std::string excludesEmptyCondition(const TableDefinition& table, const KeyDefinition& key,
                                   const std::string& prefix = {});
std::string orderByClause(const TableDefinition& table, const KeyDefinition& key, bool backward,
                          const std::string& prefix = {});
std::string indexName(const TableDefinition& table, const KeyDefinition& key);

} // namespace qv::store
