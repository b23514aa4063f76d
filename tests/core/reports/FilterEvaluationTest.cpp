/*
 * Runs filters against a small in-memory SQLite table and compares which rows come back, so the
 * generated SQL is judged by its effect and not by its wording. Conditions are first turned into
 * expression text, the text is compiled into SQL with separate values, and the values are bound
 * before the query runs. Each test gets a fresh database, while the date format is shared by the
 * process and is reset after each test.
 */
#include "reports/FilterCompiler.h"
#include "reports/FilterFunctions.h"
#include "reports/QueryBuilder.h"
#include "shell/Dates.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <variant>

namespace qv::reports {
namespace {

// Four locations a..d in a real SQLite table, with categories joined as the browse joins them.
class FilterEvaluation : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the day-month-year order, so that a typed date such as 01.01.2026 does not depend
        // on the machine's locale.
        shell::overrideShortDateFormat("%d.%m.%Y");
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        // SQLite keeps user-defined functions per connection, so they are registered anew for each
        // database, before any filter can call them.
        ASSERT_EQ(registerFilterFunctions(m_db), SQLITE_OK);
        // Category 'Uncategorized' of row d deliberately has no record in Categories, which gives
        // the join a row whose category columns are NULL. Row b differs from a in the case of its
        // keyword, and the text of d holds a quote that would break out of a literal if it were
        // pasted into the SQL.
        run(R"(CREATE TABLE Locations(Location TEXT NOT NULL, Description TEXT NOT NULL DEFAULT '',
                   Category TEXT NOT NULL DEFAULT '', Rating INTEGER NOT NULL DEFAULT 0,
                   Keyword TEXT NOT NULL DEFAULT '', LastVisit INTEGER NOT NULL DEFAULT 0,
                   LastValidated INTEGER NOT NULL DEFAULT 0, Validated INTEGER NOT NULL DEFAULT 0,
                   MovedTo TEXT NOT NULL DEFAULT '', Comments TEXT NOT NULL DEFAULT '',
                   UserName TEXT NOT NULL DEFAULT '', Password TEXT NOT NULL DEFAULT '',
                   Custom1 TEXT NOT NULL DEFAULT '', Custom2 TEXT NOT NULL DEFAULT '',
                   Custom3 TEXT NOT NULL DEFAULT '', OriginalFilename TEXT NOT NULL DEFAULT '',
                   SiteInfo TEXT NOT NULL DEFAULT '');
               CREATE TABLE Categories(Category TEXT NOT NULL, Flag INTEGER NOT NULL, Description TEXT NOT NULL);
               INSERT INTO Categories VALUES ('News', 1, 'Daily news'), ('Tech', 0, 'Gadgets');
               INSERT INTO Locations(Location, Description, Category, Rating, Keyword, LastVisit, Validated, Comments)
               VALUES ('a', 'École normale', 'News', 5, 'http', 82535, 1, '50% off_now'),
                      ('b', 'ecole du soir', 'News', -3, 'HTTP', 0, 2, ''),
                      ('c', 'Σίσυφος', 'Tech', 0, 'https', 82000, 0, '100 percent'),
                      ('d', 'x'' OR 1=1 --', 'Uncategorized', 99, 'ftp', 82184, 0, 'o_n');)");
    }
    void TearDown() override {
        sqlite3_close(m_db);
        shell::overrideShortDateFormat("");
    }

    // Must return void, because a fatal gtest assertion leaves the function with a plain return.
    void run(const char* sql) {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, &message), SQLITE_OK) << message;
    }

    // The locations the expression selects, as their letters in order.
    std::string select(const std::string& expression) {
        // The alias "c" has to match the one given to Categories in the query below, as the
        // compiled filter refers to its columns by that name.
        const auto filter = compileFilter(expression, FieldCatalog::forLocations("Locations", "c"));
        if (!filter) {
            // Failures come back as text, so the comparison in the test fails and prints the
            // reason in place of the letters.
            return "error: " + filter.error().text();
        }
        // The left join keeps locations without a category record; an inner join would drop d from
        // every result. The order makes the letters comparable as one string.
        const auto sql = "SELECT Locations.Location FROM Locations LEFT JOIN Categories AS c"
                         " ON c.Category = Locations.Category WHERE " +
                         filter.value().sql + " ORDER BY Locations.Location";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            return "prepare: " + std::string(sqlite3_errmsg(m_db)) + " in " + sql;
        }
        // SQLite numbers parameters from 1, and the values are bound in the order the compiler
        // lists them.
        int index = 1;
        for (const auto& value : filter.value().values) {
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                sqlite3_bind_int64(statement, index++, *number);
            } else {
                const auto& text = std::get<std::string>(value);
                sqlite3_bind_text(statement, index++, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            }
        }
        std::string letters;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement and lasts only until the next step or finalize, so
            // it is copied here.
            letters += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        // sqlite3_close refuses to close a connection that still has an open statement.
        sqlite3_finalize(statement);
        return letters;
    }

    // Goes through the expression text on purpose: a value with quotes or signs must survive being
    // written by the builder and read again by the compiler.
    std::string selectBuilt(const std::vector<QueryCondition>& conditions) {
        const auto text = QueryBuilder(QueryFieldList::browseFields()).queryText(conditions);
        return text ? select(text.value()) : "error: " + text.error().text();
    }

    sqlite3* m_db = nullptr;
};

TEST_F(FilterEvaluation, EveryDialogOperationSelectsWhatItSays) {
    using Op = QueryOperation;
    struct Case {
        const char* field;
        Op operation;
        const char* value;
        bool caseSensitive;
        const char* selected;
    };
    // Each row runs alone against the four locations. Keyword greater than HTTP, ignoring case,
    // gives only c: http equals it, ftp sorts before it and https after. Validated holds 1, 2, 0,
    // 0, so checked means not zero, and "failed" picks the 2 of b. Where d has no category record,
    // its description must count as empty text: a NULL would make "does not contain" unknown and
    // lose the row.
    const Case cases[] = {
        {"URL:Keyword", Op::IsEqualTo, "HTTP", false, "ab"},
        {"URL:Keyword", Op::IsEqualTo, "HTTP", true, "b"},
        {"URL:Description", Op::IsEqualTo, "ÉCOLE NORMALE  ", false, "a"}, // Unicode, trailing blanks
        {"URL:Description", Op::IsEqualTo, "école normale", true, ""},
        {"URL:Description", Op::IsEqualTo, "x' OR 1=1 --", false, "d"}, // stays a value
        {"URL:Keyword", Op::IsNotEqualTo, "http", false, "cd"},
        {"URL:Rating", Op::IsGreaterThan, "0", false, "ad"},
        {"URL:Rating", Op::IsLessThan, " -1 ", false, "b"},
        {"URL:Rating", Op::IsGreaterThanOrEqualTo, "5", false, "ad"},
        {"URL:Rating", Op::IsLessThanOrEqualTo, "", false, "bc"}, // blank is 0
        {"URL:Keyword", Op::IsGreaterThan, "HTTP", false, "c"},
        {"URL:LastVisit", Op::IsGreaterThan, "01.01.2026", false, "a"},
        {"URL:LastVisit", Op::IsLessThan, "2026-12-18", false, "bcd"},
        {"URL:LastVisit", Op::IsEqualTo, "", false, "b"},
        {"URL:Keyword", Op::BeginsWith, "HTTP", false, "abc"},
        {"URL:Keyword", Op::BeginsWith, "http", true, "ac"},
        {"URL:Comments", Op::Contains, "%", false, "a"}, // no wildcards in values
        {"URL:Comments", Op::Contains, "o_n", false, "d"},
        {"URL:Description", Op::Contains, "ΣΥΦΟΣ", false, "c"}, // final sigma folds too
        {"URL:Description", Op::Contains, "' OR '1'='1", false, ""},
        {"URL:Keyword", Op::DoesNotBeginWith, "HT", false, "d"},
        {"URL:Comments", Op::DoesNotContain, "PERCENT", false, "abd"},
        {"URL:Validated", Op::IsChecked, "", false, "ab"},
        {"URL:Validated", Op::IsNotChecked, "", false, "cd"},
        {"URL:Validated", Op::IsEqualTo, "failed", false, "b"},
        {"URL:Validated", Op::IsNotEqualTo, "Unknown", false, "ab"},
        {"CAT:Flag", Op::IsChecked, "", false, "ab"},
        {"CAT:Flag", Op::IsNotChecked, "", false, "cd"}, // no category record reads as 0
        {"CAT:Description", Op::DoesNotContain, "news", false, "cd"},
        {"CAT:Category", Op::IsEqualTo, "", false, "d"},
    };
    for (const auto& c : cases) {
        QueryCondition condition{QueryJoin::And, c.field, c.operation, c.value, c.caseSensitive};
        EXPECT_EQ(selectBuilt({condition}), c.selected)
            << c.field << " " << operationText(c.operation) << " \"" << c.value << "\"";
    }
}

TEST_F(FilterEvaluation, JoinsConditionsWithAndBindingCloser) {
    using Op = QueryOperation;
    const std::vector<QueryCondition> conditions = {
        {QueryJoin::And, "URL:Category", Op::IsEqualTo, "news"},
        {QueryJoin::And, "URL:Rating", Op::IsLessThan, "0"},
        {QueryJoin::Or, "URL:Rating", Op::IsGreaterThan, "50"},
    };
    // And binds first: News with a rating below 0 gives b, then the Or adds d with its 99. The
    // parentheses in the next check turn this round, and d drops out because it is not News.
    EXPECT_EQ(selectBuilt(conditions), "bd");
    EXPECT_EQ(select("URL:Category = 'News' AND (URL:Rating < 0 OR URL:Rating > 50)"), "b");
    EXPECT_EQ(select("NOT (URL:Rating = 5 OR URL:Keyword = 'ftp')"), "bc");
    // Compares two columns instead of a column and a value: 5 > 1 and 99 > 0 hold, -3 > 2 and 0 >
    // 0 do not.
    EXPECT_EQ(select("URL:Rating > URL:Validated"), "ad");
    // An empty expression must still compile to a valid condition, since its SQL is placed
    // straight after WHERE.
    EXPECT_EQ(select(""), "abcd");
}

TEST_F(FilterEvaluation, FoldingFunctionKeepsNullAndFoldsUnicode) {
    sqlite3_stmt* statement = nullptr;
    // Folding goes character by character here: ß stays ß and does not become ss. NULL has to come
    // out as NULL, not as empty text.
    ASSERT_EQ(sqlite3_prepare_v2(m_db, "SELECT qv_fold('ÀÉÎ Straße'), qv_fold(NULL) IS NULL", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "àéî straße");
    EXPECT_EQ(sqlite3_column_int(statement, 1), 1);
    // Comes after the last column is read, as the text pointer dies with the statement, and before
    // TearDown closes the database.
    sqlite3_finalize(statement);
}

} // namespace
} // namespace qv::reports
