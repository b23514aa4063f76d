#pragma once

#include "store/Records.h"
#include "store/Sqlite.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

class Session;

// The full-text index of the locations, in the data file beside them and so encrypted as they are.
// It holds the words of the description, the address (split at its punctuation), the category,
// the keyword, the site information, the comments and the three custom fields, never the user name
// or the password; letter case and accents do not count. It keeps no copy of the text, and taking a
// location's words out needs the very words put in: they are read from the location itself, so
// they are taken out before the location changes and put in after. Every write of Locations goes
// through the table object (and the category cascades), which keep the index in the same
// transaction. The index has a version of its own in the file's table of versions; a file without
// it, or with an older one, gets it built when the file is first opened for writing.
class SearchIndex final {
public:
    static constexpr const char* TableName = "Locations_search";
    static constexpr int Version = 1;

    // Told now and then while the index is filled: the locations done, of about `total`.
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    // Whether the attached data file lacks the index or holds an older one, while its locations are
    // in their current layout.
    static bool isDue(Session& session);
    // Builds the index when it is due, in one transaction: a stopped build leaves none.
    [[nodiscard]] static bool prepare(Session& session, const Progress& progress = {});
    // Whether the attached data file holds the index; a read-only file of an older version may not.
    static bool isPresent(Session& session);

    // What the writes of Locations run: a location's words put in (with the record's values) and
    // taken out (with the values stored, which storedSql() reads), and the same for many stored
    // locations at once (their ids bound as idList()).
    static std::string addSql(const std::string& schema);
    static std::string removeSql(const std::string& schema);
    static std::string storedSql(const std::string& schema);
    static std::string addStoredSql(const std::string& schema);
    static std::string removeStoredSql(const std::string& schema);
    static std::string idList(const std::vector<std::int64_t>& rowIds);
    // Binds a location's id and its searched fields to a statement of addSql() or removeSql(), from
    // the record or from the current row of a statement of storedSql().
    static void bindAdded(Statement& statement, const LocationsRecord& record);
    static void bindStored(Statement& statement, const Statement& stored);
    static bool searchedFieldsDiffer(const LocationsRecord& a, const LocationsRecord& b);

    // Removes the index from the file (within the caller's transaction); its
    // version stays, so that nothing builds it again. For measuring what keeping it costs.
    [[nodiscard]] static bool drop(sqlite3* db, const std::string& schema);

    // For the rebuild of a damaged file: the index's own tables are not copied, the index is made
    // anew from the copied locations instead (within the caller's transaction).
    static bool ownsTable(std::string_view table);
    [[nodiscard]] static bool createAndFill(sqlite3* db, const std::string& schema,
                                            const Progress& progress = {});

    // The words typed, as a query of the index: every word (split and folded as the index splits and
    // folds the fields) as the start of a word, all of them needed. Empty when no word was typed.
    static std::string matchExpression(Session& session, std::string_view words);
    // A condition on the locations (alias "T") that keeps the ones matching the one parameter, a
    // match expression.
    static std::string condition(Session& session);
    // The ids of the locations that match, in ascending order.
    static std::vector<std::int64_t> matchingIds(Session& session, const std::string& expression);
};

} // namespace qv::store
