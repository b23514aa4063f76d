#include "store/SearchIndex.h"

#include "store/RecordLayout.h"
#include "store/Session.h"
#include "store/Table.h"

#include <utf8proc.h>

#include <array>

namespace qv::store {
namespace {

// The fields searched; the index's columns carry their names, as its content is the table's own.
constexpr std::array<std::string_view, 9> IndexedFields = {"Description", "Location", "Category",
                                                           "Keyword",     "SiteInfo", "Comments",
                                                           "Custom1",     "Custom2",  "Custom3"};
// The index's shadow tables are named after it.
constexpr std::array<std::string_view, 4> ShadowSuffixes = {"_segments", "_segdir", "_docsize", "_stat"};
constexpr std::int64_t FillRows = 20000;

std::string columnList(std::string_view prefix = {}) {
    std::string list;
    for (const auto field : IndexedFields) {
        list += (list.empty() ? "" : ", ") + std::string(prefix) + std::string(field);
    }
    return list;
}

std::string locationsTable() {
    return recordLayout<LocationsRecord>().table.sqlName;
}

std::string indexName(const std::string& schema) {
    return schema + "." + SearchIndex::TableName;
}

// Without statistics per document (matchinfo "fts3"): nothing here ranks the results, and keeping
// them costs a write per location.
std::string createSql(const std::string& schema) {
    return "CREATE VIRTUAL TABLE " + indexName(schema) + " USING fts4(content=\"" + locationsTable() +
           "\", " + columnList() + ", tokenize=unicode61 \"remove_diacritics=1\", matchinfo=fts3)";
}

// Locations added in blocks in the order of their ids, so that progress can be told.
bool fill(sqlite3* db, const std::string& schema, const SearchIndex::Progress& progress) {
    const std::string table = schema + "." + locationsTable();
    std::int64_t total = 0;
    {
        Statement highest(db, "SELECT max(Id) FROM " + table);
        if (highest.step() != SQLITE_ROW) {
            return false;
        }
        total = highest.integer(0);
    }
    Statement block(db, "INSERT INTO " + indexName(schema) + " (docid, " + columnList() + ") SELECT Id, " +
                            columnList() + " FROM " + table + " WHERE Id > ?1 AND Id <= ?2 ORDER BY Id");
    for (std::int64_t done = 0; done < total; done += FillRows) {
        block.bind(1, done);
        block.bind(2, done + FillRows);
        if (block.step() != SQLITE_DONE) {
            return false;
        }
        block.reset();
        if (progress) {
            progress(std::min(done + FillRows, total), total);
        }
    }
    return true;
}

std::string dataSchema(Session& session) {
    return session.schemaOf(StoreFile::Data);
}

int storedVersion(Session& session, const std::string& table) {
    Statement meta(session.connection(),
                   "SELECT Version FROM " + dataSchema(session) + ".qv_meta WHERE TableName = ?1");
    meta.bind(1, table);
    return meta.valid() && meta.step() == SQLITE_ROW ? static_cast<int>(meta.integer(0)) : 0;
}

int storedVersion(Session& session) {
    return storedVersion(session, SearchIndex::TableName);
}

// Letters, digits and the marks on them make words, as the index's tokenizer has it.
bool isWordCharacter(utf8proc_int32_t codePoint) {
    switch (utf8proc_category(codePoint)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_CO:
        return true;
    default:
        return false;
    }
}

} // namespace

bool SearchIndex::isDue(Session& session) {
    const auto& locations = recordLayout<LocationsRecord>().table;
    return storedVersion(session) < Version && storedVersion(session, locations.sqlName) == locations.version;
}

bool SearchIndex::isPresent(Session& session) {
    if (storedVersion(session) != Version) {
        return false;
    }
    Statement table(session.connection(), "SELECT 1 FROM " + dataSchema(session) +
                                              ".sqlite_master WHERE type = 'table' AND name = ?1");
    table.bind(1, std::string(TableName));
    return table.step() == SQLITE_ROW;
}

bool SearchIndex::prepare(Session& session, const Progress& progress) {
    Transaction transaction(session);
    if (!transaction.active()) {
        return false;
    }
    // Another program may have built it meanwhile.
    if (!isDue(session)) {
        return true;
    }
    const std::string schema = dataSchema(session);
    bool ok = drop(session.connection(), schema) && createAndFill(session.connection(), schema, progress);
    Statement meta(session.connection(),
                   "INSERT OR REPLACE INTO " + schema + ".qv_meta (TableName, Version) VALUES (?1, ?2)");
    meta.bind(1, std::string(TableName));
    meta.bind(2, static_cast<std::int64_t>(Version));
    ok = ok && meta.step() == SQLITE_DONE;
    return ok && transaction.commit();
}

bool SearchIndex::drop(sqlite3* db, const std::string& schema) {
    return execute(db, "DROP TABLE IF EXISTS " + indexName(schema)) == SQLITE_OK;
}

bool SearchIndex::ownsTable(std::string_view table) {
    if (table == TableName) {
        return true;
    }
    for (const auto suffix : ShadowSuffixes) {
        if (table.size() == std::string_view(TableName).size() + suffix.size() &&
            table.starts_with(TableName) && table.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

bool SearchIndex::createAndFill(sqlite3* db, const std::string& schema, const Progress& progress) {
    return execute(db, createSql(schema)) == SQLITE_OK && fill(db, schema, progress);
}

std::string SearchIndex::addSql(const std::string& schema) {
    std::string placeholders;
    for (std::size_t i = 0; i < IndexedFields.size(); ++i) {
        placeholders += ", ?" + std::to_string(i + 2);
    }
    return "INSERT INTO " + indexName(schema) + " (docid, " + columnList() + ") VALUES (?1" + placeholders +
           ")";
}

std::string SearchIndex::addStoredSql(const std::string& schema) {
    return "INSERT INTO " + indexName(schema) + " (docid, " + columnList() + ") SELECT Id, " + columnList() +
           " FROM " + schema + "." + locationsTable() + " WHERE Id = ?1";
}

std::string SearchIndex::removeSql(const std::string& schema) {
    return "DELETE FROM " + indexName(schema) + " WHERE docid = ?1";
}

// In the order of the index's columns; text is bound without a copy.
void SearchIndex::bindAdded(Statement& statement, const LocationsRecord& record) {
    statement.bind(1, record.identity.rowId);
    int index = 2;
    for (const auto* field : {&record.Description.str(), &record.Location.str(), &record.Category.str(),
                              &record.Keyword.str(), &record.SiteInfo.str(), &record.Comments.str(),
                              &record.Custom1.str(), &record.Custom2.str(), &record.Custom3.str()}) {
        statement.bindStatic(index++, *field);
    }
}

bool SearchIndex::searchedFieldsDiffer(const LocationsRecord& a, const LocationsRecord& b) {
    return a.Description != b.Description || a.Location != b.Location || a.Category != b.Category ||
           a.Keyword != b.Keyword || a.SiteInfo != b.SiteInfo || a.Comments != b.Comments ||
           a.Custom1 != b.Custom1 || a.Custom2 != b.Custom2 || a.Custom3 != b.Custom3;
}

std::string SearchIndex::matchExpression(std::string_view words) {
    std::string expression;
    std::string word;
    const auto endWord = [&] {
        if (!word.empty()) {
            // Lower case: the index's operators are words in capitals.
            expression += (expression.empty() ? "" : " ") + shell::toLower(word) + "*";
            word.clear();
        }
    };
    std::size_t pos = 0;
    while (pos < words.size()) {
        utf8proc_int32_t codePoint = 0;
        const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(words.data() + pos);
        const auto length =
            utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(words.size() - pos), &codePoint);
        if (length <= 0) {
            endWord();
            ++pos;
            continue;
        }
        if (isWordCharacter(codePoint)) {
            word.append(words.substr(pos, static_cast<std::size_t>(length)));
        } else {
            endWord();
        }
        pos += static_cast<std::size_t>(length);
    }
    endWord();
    return expression;
}

std::string SearchIndex::condition(Session& session) {
    return "T.Id IN (SELECT docid FROM " + dataSchema(session) + "." + TableName + " WHERE " + TableName +
           " MATCH ?)";
}

std::vector<std::int64_t> SearchIndex::matchingIds(Session& session, const std::string& expression) {
    Statement& query = session.preparedRead("SELECT docid FROM " + dataSchema(session) + "." + TableName +
                                            " WHERE " + TableName + " MATCH ?1");
    query.bind(1, expression);
    std::vector<std::int64_t> ids;
    while (query.step() == SQLITE_ROW) {
        ids.push_back(query.integer(0));
    }
    query.reset();
    return ids;
}

} // namespace qv::store
