#include "store/SearchIndex.h"

#include "store/RecordLayout.h"
#include "store/Session.h"
#include "store/Table.h"

#include <algorithm>
#include <array>

namespace qv::store {
namespace {

// The fields searched; the index's columns carry their names, as its content is the table's own.
constexpr std::array<std::string_view, 9> IndexedFields = {"Description", "Location", "Category",
                                                           "Keyword",     "SiteInfo", "Comments",
                                                           "Custom1",     "Custom2",  "Custom3"};
// The index's shadow tables are named after it.
constexpr std::array<std::string_view, 5> ShadowSuffixes = {"_data", "_idx", "_content", "_docsize",
                                                            "_config"};
constexpr std::int64_t FillRows = 20000;

// Words are runs of letters, digits, private-use characters and the marks on them (so that the
// words of scripts written with combining vowels stay whole); case and accents are folded away.
// The typed words are split by the same tokenizer, so that each is one word of the index.
constexpr const char* Tokenizer = "unicode61";
constexpr std::array<const char*, 4> TokenizerArguments = {"remove_diacritics", "2", "categories",
                                                           "L* N* Co M*"};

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

// Within the quotes, a quote is doubled.
std::string inQuotes(std::string_view text, char quote = '\'') {
    std::string result(1, quote);
    for (const char c : text) {
        result += c == quote ? std::string(2, quote) : std::string(1, c);
    }
    return result + quote;
}

std::string tokenizeOption() {
    std::string option = Tokenizer;
    for (std::size_t i = 0; i < TokenizerArguments.size(); i += 2) {
        option += std::string(" ") + TokenizerArguments[i] + " " + inQuotes(TokenizerArguments[i + 1]);
    }
    return inQuotes(option);
}

// The index answers which locations hold a word, nothing more: no positions (nothing searches for
// phrases), no sizes per location (nothing ranks). Word starts of three letters have an index of
// their own: without it, a start as common as "sit" in a million locations that all hold "site"
// took up to five times as long, read word by word. Each further length indexed (one or two
// letters are quick enough without) costs an import about a twentieth more time. A leaf fits one
// page of the encrypted file, whose pages keep room for their authentication code.
std::string createSql(const std::string& schema) {
    return "CREATE VIRTUAL TABLE " + indexName(schema) + " USING fts5(" + columnList() +
           ", content=" + inQuotes(locationsTable()) + ", content_rowid='Id', tokenize=" + tokenizeOption() +
           ", prefix='3', detail=none, columnsize=0)";
}

// The index writes the words it gathered as a run of its own at each commit (and at each megabyte)
// and merges its runs as it goes: sixteen at a time, the most it takes, rather than four, so that a
// word is written out again fewer times; with four, merging took about an eighth of an import.
bool configure(sqlite3* db, const std::string& schema) {
    const auto set = [&](const char* setting, int value) {
        Statement statement(db, "INSERT INTO " + indexName(schema) + " (" + SearchIndex::TableName +
                                    ", rank) VALUES (?1, ?2)");
        statement.bind(1, setting);
        statement.bind(2, static_cast<std::int64_t>(value));
        return statement.step() == SQLITE_DONE;
    };
    return set("pgsz", 3900) && set("automerge", 16);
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
    Statement block(db, "INSERT INTO " + indexName(schema) + " (rowid, " + columnList() + ") SELECT Id, " +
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

// The library's interface to its full-text module, through which its tokenizers are reached.
fts5_api* fullTextInterface(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        (void)sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

// The words of a text as the index holds them: folded, each once, in their order.
std::vector<std::string> indexWords(sqlite3* db, std::string_view text) {
    std::vector<std::string> words;
    fts5_api* api = fullTextInterface(db);
    void* context = nullptr;
    fts5_tokenizer tokenizer{};
    if (!api || api->xFindTokenizer(api, Tokenizer, &context, &tokenizer) != SQLITE_OK) {
        return words;
    }
    Fts5Tokenizer* instance = nullptr;
    if (tokenizer.xCreate(context, const_cast<const char**>(TokenizerArguments.data()),
                          static_cast<int>(TokenizerArguments.size()), &instance) != SQLITE_OK) {
        return words;
    }
    const auto addWord = [](void* found, int, const char* word, int size, int, int) {
        auto& list = *static_cast<std::vector<std::string>*>(found);
        if (size > 0 && std::find(list.begin(), list.end(), std::string_view(word, size)) == list.end()) {
            list.emplace_back(word, static_cast<std::size_t>(size));
        }
        return SQLITE_OK;
    };
    (void)tokenizer.xTokenize(instance, &words, FTS5_TOKENIZE_QUERY, text.data(),
                              static_cast<int>(text.size()), addWord);
    tokenizer.xDelete(instance);
    return words;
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
    return execute(db, createSql(schema)) == SQLITE_OK && configure(db, schema) && fill(db, schema, progress);
}

namespace {

std::string placeholders(int first) {
    std::string list;
    for (std::size_t i = 0; i < IndexedFields.size(); ++i) {
        list += ", ?" + std::to_string(static_cast<std::size_t>(first) + i);
    }
    return list;
}

// The locations whose ids the one parameter lists, a JSON array.
std::string storedRows(const std::string& schema) {
    return " FROM " + schema + "." + locationsTable() + " WHERE Id IN (SELECT value FROM json_each(?1))";
}

} // namespace

// A location's words go in and out with statements of one row each, which the index keeps in memory
// until the transaction ends; a statement over many rows would make it write out what it holds.
std::string SearchIndex::addSql(const std::string& schema) {
    return "INSERT INTO " + indexName(schema) + " (rowid, " + columnList() + ") VALUES (?1" +
           placeholders(2) + ")";
}

// The words taken out must be the very words put in: those of the stored location (storedSql).
std::string SearchIndex::removeSql(const std::string& schema) {
    return "INSERT INTO " + indexName(schema) + " (" + TableName + ", rowid, " + columnList() +
           ") VALUES ('delete', ?1" + placeholders(2) + ")";
}

std::string SearchIndex::storedSql(const std::string& schema) {
    return "SELECT Id, " + columnList() + " FROM " + schema + "." + locationsTable() + " WHERE Id = ?1";
}

std::string SearchIndex::addStoredSql(const std::string& schema) {
    return "INSERT INTO " + indexName(schema) + " (rowid, " + columnList() + ") SELECT Id, " + columnList() +
           storedRows(schema);
}

std::string SearchIndex::removeStoredSql(const std::string& schema) {
    return "INSERT INTO " + indexName(schema) + " (" + TableName + ", rowid, " + columnList() +
           ") SELECT 'delete', Id, " + columnList() + storedRows(schema);
}

std::string SearchIndex::idList(const std::vector<std::int64_t>& rowIds) {
    std::string list = "[";
    for (const auto id : rowIds) {
        list += (list.size() > 1 ? "," : "") + std::to_string(id);
    }
    return list + "]";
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

// The stored row must stay where it is until `statement` has run.
void SearchIndex::bindStored(Statement& statement, const Statement& stored) {
    statement.bind(1, stored.integer(0));
    for (int column = 1; column <= static_cast<int>(IndexedFields.size()); ++column) {
        statement.bindStatic(column + 1, stored.textView(column));
    }
}

bool SearchIndex::searchedFieldsDiffer(const LocationsRecord& a, const LocationsRecord& b) {
    return a.Description != b.Description || a.Location != b.Location || a.Category != b.Category ||
           a.Keyword != b.Keyword || a.SiteInfo != b.SiteInfo || a.Comments != b.Comments ||
           a.Custom1 != b.Custom1 || a.Custom2 != b.Custom2 || a.Custom3 != b.Custom3;
}

std::string SearchIndex::matchExpression(Session& session, std::string_view words) {
    std::string expression;
    for (const auto& word : indexWords(session.connection(), words)) {
        // Quoted, so that no word is taken for an operator.
        if (!expression.empty()) {
            expression += ' ';
        }
        expression += inQuotes(word, '"');
        expression += '*';
    }
    return expression;
}

std::string SearchIndex::condition(Session& session) {
    return "T.Id IN (SELECT rowid FROM " + dataSchema(session) + "." + TableName + " WHERE " + TableName +
           " MATCH ?)";
}

std::vector<std::int64_t> SearchIndex::matchingIds(Session& session, const std::string& expression) {
    Statement& query = session.preparedRead("SELECT rowid FROM " + dataSchema(session) + "." + TableName +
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
