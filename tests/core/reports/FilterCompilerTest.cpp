/*
 * Checks how filter expressions typed as text become SQL conditions with bound values, and how
 * faulty ones are reported. An expression goes to compileFilter together with a FieldCatalog,
 * which maps field names to SQL and a type; the result holds either the SQL with its values in the
 * order of the question marks, or an error with a position and a message. Most tests are tables of
 * cases run through one loop. The limits on length and nesting are tested at their exact borders,
 * and the catalog is also tested by itself.
 */
#include "reports/FilterCompiler.h"
#include "reports/FilterParser.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::reports {
namespace {

// Built once on first use and shared by the tests as a constant. The two arguments become the
// prefixes in the expected SQL: Locations for URL: fields and c for CAT: fields.
const FieldCatalog& catalog() {
    static const auto instance = FieldCatalog::forLocations("Locations", "c");
    return instance;
}

TEST(FilterCompiler, CompilesTheGrammarToBoundSql) {
    using Values = std::vector<BoundValue>;
    struct Case {
        const char* expression;
        const char* sql;
        Values values;
    };
    // Literals never enter the SQL; each becomes a question mark and a bound value, with trailing
    // blanks removed from text. UPPER on either side folds both: the field through qv_fold, the
    // literal while compiling, so 'NEWS' is bound as news. Dates become day numbers counted from
    // 28 December 1800, which makes 1 January 1801 day 4. CAT: fields are wrapped in ifnull
    // because a joined category row can be absent. A blank expression compiles to 1, a condition
    // that holds for every row.
    const Case cases[] = {
        {"URL:Rating = 5", "Locations.Rating = ?", {5}},
        {"url:rating<>-5", "Locations.Rating <> ?", {-5}},
        {"URL:Rating >= +3", "Locations.Rating >= ?", {3}},
        {"URL:Location = 'it''s  '", "Locations.Location = ?", {"it's"}},
        {"UPPER(URL:Category) = 'NEWS'", "qv_fold(Locations.Category) = ?", {"news"}},
        {"URL:Category < UPPER('ÉCOLE')", "qv_fold(Locations.Category) < ?", {"école"}},
        {"BEGINS(URL:Location, 'http')", "instr(Locations.Location, ?) = 1", {"http"}},
        {"not contains(upper(URL:Comments), '50%_X')",
         "NOT (instr(qv_fold(Locations.Comments), ?) > 0)",
         {"50%_x"}},
        {"URL:LastVisit >= DATE('1801-01-01')", "Locations.LastVisit >= ?", {4}},
        {"URL:LastVisit = DATE('2026-12-18')", "Locations.LastVisit = ?", {82535}},
        {"URL:LastVisit = 0", "Locations.LastVisit = ?", {0}},
        {"CAT:Flag", "ifnull(c.Flag, 0) <> 0", {}},
        {"NOT URL:Validated", "NOT (Locations.Validated <> 0)", {}},
        {"URL:Rating > URL:Validated", "Locations.Rating > Locations.Validated", {}},
        {"cat:description <= 'm'", "ifnull(c.Description, '') <= ?", {"m"}},
        {"(((URL:Rating = 1)))", "Locations.Rating = ?", {1}},
        {"URL:Rating = 1 AND URL:Rating = 2 OR URL:Rating = 3",
         "((Locations.Rating = ? AND Locations.Rating = ?) OR Locations.Rating = ?)",
         {1, 2, 3}},
        {"URL:Rating = 1 and (URL:Rating = 2 or\n\tURL:Rating = 3)",
         "(Locations.Rating = ? AND (Locations.Rating = ? OR Locations.Rating = ?))",
         {1, 2, 3}},
        {"NOT URL:Rating = 1 AND CAT:Flag", "(NOT (Locations.Rating = ?) AND ifnull(c.Flag, 0) <> 0)", {1}},
        {"URL:Description = 'x'' OR 1=1 --'", "Locations.Description = ?", {"x' OR 1=1 --"}},
        {"   ", "1", {}},
    };
    for (const auto& c : cases) {
        const auto result = compileFilter(c.expression, catalog());
        // Stops the test on an error, because value() is read right below.
        ASSERT_TRUE(result.ok()) << c.expression << ": " << result.error().text();
        EXPECT_EQ(result.value().sql, c.sql) << c.expression;
        EXPECT_EQ(result.value().values, c.values) << c.expression;
    }
}

TEST(FilterCompiler, ReportsWhereAndWhatWasExpected) {
    struct Case {
        std::string expression;
        std::size_t position;
        const char* message; // the beginning of the message
    };
    // Positions count from 1 and in characters: the stray é in the case with two of them is
    // character 20, though byte 21. When something is missing at the end, the position is one past
    // the last character, as with 13 for the 12 characters of "URL:Rating =". Unclosed text is
    // reported at its opening quote, and a value of the wrong type at the value, not at the field.
    const Case cases[] = {
        {"URL:Location = 'abc", 16, "unclosed text: expected a closing quote"},
        {"URL:Rating =", 13, "expected a field name or a value"},
        {"URL:Rating == 1", 13, "expected a field name or a value"},
        {"URL:Rating = 1 AND", 19, "expected a condition"},
        {"NOT", 4, "expected a condition"},
        {"OR URL:Rating = 1", 1, "expected a condition"},
        {"URL:Colour = 1", 1, "unknown field URL:Colour"},
        {"URL:Rating = 1 OR BEGINS(URL:Nothing, 'x')", 26, "unknown field URL:Nothing"},
        {"URL:LastVisit = DATE('2026-02-30')", 22, "not a date: '2026-02-30'"},
        {"URL:LastVisit = DATE('18.12.2026')", 22, "not a date"},
        {"URL:LastVisit = DATE(2026)", 22, "expected a date in quotes"},
        {"URL:Rating = 1 URL:Rating", 16, "expected AND, OR or the end of the expression"},
        {"URL:Rating = 1)", 15, "expected AND, OR or the end of the expression"},
        {"(URL:Rating = 1", 16, "expected AND, OR or ')'"},
        {"BEGINS(URL:Location 'x')", 21, "expected ','"},
        {"URL:Rating = 'five'", 14, "expected a number to compare with URL:Rating"},
        {"URL:Location = 5", 16, "expected text to compare with URL:Location"},
        {"URL:Location", 13, "expected a comparison operator after the text field URL:Location"},
        {"'abc'", 6, "expected a comparison operator"},
        {"UPPER(URL:Rating) = 1", 1, "expected a text field inside UPPER( )"},
        {"BEGINS(URL:Rating, '1')", 8, "expected a text field or text"},
        {"URL:Rating = 1; DROP TABLE Locations", 15, "unexpected character ;"},
        {"URL:Location = 'é' é", 20, "unexpected character é"},
        {"FOO(URL:Rating) = 1", 1, "unknown function FOO"},
        {"URL:Rating = 99999999999999999999", 14, "number out of range"},
        {"URL:Rating = 1 OR 'it''s", 19, "unclosed text"},
    };
    for (const auto& c : cases) {
        const auto result = compileFilter(c.expression, catalog());
        ASSERT_FALSE(result.ok()) << c.expression;
        EXPECT_EQ(result.error().position, c.position) << c.expression << ": " << result.error().text();
        // Searching backwards from index 0 can match only at the very start, so this tests for a
        // prefix.
        EXPECT_EQ(result.error().message.rfind(c.message, 0), 0u)
            << c.expression << ": " << result.error().text();
    }
}

TEST(FilterCompiler, LimitsLengthAndNesting) {
    auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += open;
        }
        text += "URL:Rating = 1";
        for (int i = 0; i < depth; ++i) {
            text += close;
        }
        return text;
    };
    EXPECT_TRUE(compileFilter(nested(maxNestingDepth, "(", ")"), catalog()).ok());
    const auto tooDeep = compileFilter(nested(maxNestingDepth + 1, "(", ")"), catalog());
    ASSERT_FALSE(tooDeep.ok());
    // Each parenthesis is one character, so the first one too many stands at its own ordinal
    // number.
    EXPECT_EQ(tooDeep.error().position, static_cast<std::size_t>(maxNestingDepth + 1));
    EXPECT_EQ(tooDeep.error().message.rfind("nested too deeply", 0), 0u);
    // These two are 1014 and 814 characters long, within the length limit, so it is the nesting
    // that gets them refused. A row of NOTs counts as nesting just as parentheses do.
    EXPECT_FALSE(compileFilter(nested(1000, "(", ""), catalog()).ok());
    EXPECT_FALSE(compileFilter(nested(200, "NOT ", ""), catalog()).ok());

    // Long flat chains are fine up to the length limit, which counts characters, not bytes.
    std::string chain = "URL:Rating = 1";
    // Each added piece is 18 characters long, so the chain grows from 14 to 1022 characters: 57
    // conditions side by side that need no nesting.
    while (chain.size() + 18 <= maxExpressionLength) {
        chain += " OR URL:Rating = 1";
    }
    EXPECT_TRUE(compileFilter(chain, catalog()).ok());
    std::string umlauts = "URL:Location = '";
    // The expression has 1017 characters but 2017 bytes, as ü takes two bytes in UTF-8. Counting
    // bytes would refuse it.
    for (int i = 0; i < 1000; ++i) {
        umlauts += "ü";
    }
    umlauts += "'";
    EXPECT_TRUE(compileFilter(umlauts, catalog()).ok());
    // Three blanks bring the 1022 characters to 1025, one over the limit, so trailing blanks count
    // towards the length too.
    const auto tooLong =
        compileFilter(chain + std::string(maxExpressionLength - chain.size() + 1, ' '), catalog());
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().position, maxExpressionLength + 1);
    EXPECT_EQ(tooLong.error().text(), "Character 1025: the expression is longer than 1024 characters");
}

TEST(FieldCatalog, FindsNamesWithoutRegardToCaseAndLeavesOutMissingTables) {
    // Without a second name there is no categories table to refer to, so the CAT: fields are not
    // in the catalog.
    const auto locationsOnly = FieldCatalog::forLocations("l");
    ASSERT_NE(locationsOnly.find("url:siteinfo"), nullptr);
    EXPECT_EQ(locationsOnly.find("url:siteinfo")->sql, "l.SiteInfo");
    EXPECT_EQ(locationsOnly.find("URL:LastVisit")->type, FieldType::Date);
    EXPECT_EQ(locationsOnly.find("CAT:Flag"), nullptr);
    EXPECT_EQ(locationsOnly.find("SiteInfo"), nullptr);

    FieldCatalog own;
    // The SQL text is put into the result unchanged, so a compound expression has to bring its own
    // parentheses to hold together beside an operator.
    own.add("X:Total", "(a + b)", FieldType::Number);
    const auto result = compileFilter("x:TOTAL > 2", own);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().sql, "(a + b) > ?");
}

} // namespace
} // namespace qv::reports
