/*
 * Checks the translation between the conditions of a query dialog and filter expression text, in
 * both directions. conditionText writes one condition, queryText joins a list of them, and
 * conditions reads text back into a list. The tests write conditions and compare what is read
 * back, allowing for values that return in a standard spelling. Others check the refusals:
 * conditions that do not fit their field, and expressions that a flat list cannot represent.
 */
#include "reports/QueryBuilder.h"
#include "shell/Dates.h"

#include <gtest/gtest.h>

namespace qv::reports {
namespace {

using Op = QueryOperation;

class QueryBuilderTest : public ::testing::Test {
protected:
    // Dates are typed and shown in the short date format, so it is fixed here; otherwise values
    // such as 18.12.2026 would depend on the settings of the machine.
    void SetUp() override { shell::overrideShortDateFormat("%d.%m.%Y"); }
    void TearDown() override { shell::overrideShortDateFormat(""); }

    // Constructed together with the fixture and therefore before SetUp runs, so the date format
    // has to be looked up when a value is converted, not when the builder is made.
    QueryBuilder m_builder{QueryFieldList::browseFields()};
};

TEST_F(QueryBuilderTest, WritesEachOperationAndReadsItBack) {
    struct Case {
        QueryCondition condition;
        const char* text;
        const char* valueReadBack; // when it differs from the value entered
    };
    // Text comparisons ignore case unless the fifth member is true, and the expression shows this
    // by UPPER around the field; the value keeps the case it was typed in. Numbers lose a plus
    // sign, a blank number is written as 0, and dates are written in ISO form whichever way they
    // were typed. For a field with choices the stored number is written, so "passed" gives 1, and
    // reading back yields the listed name "Passed".
    const Case cases[] = {
        {{QueryJoin::And, "URL:Category", Op::IsEqualTo, "It's new"},
         "UPPER(URL:Category) = 'It''s new'",
         nullptr},
        {{QueryJoin::And, "url:category", Op::IsNotEqualTo, "News", true}, "URL:Category <> 'News'", nullptr},
        {{QueryJoin::And, "URL:Rating", Op::IsGreaterThan, "+7"}, "URL:Rating > 7", "7"},
        {{QueryJoin::And, "URL:Rating", Op::IsLessThan, "-3"}, "URL:Rating < -3", nullptr},
        {{QueryJoin::And, "URL:Rating", Op::IsGreaterThanOrEqualTo, ""}, "URL:Rating >= 0", "0"},
        {{QueryJoin::And, "URL:LastVisit", Op::IsLessThanOrEqualTo, "18.12.2026"},
         "URL:LastVisit <= DATE('2026-12-18')",
         nullptr},
        {{QueryJoin::And, "URL:LastVisit", Op::IsEqualTo, "2026-12-18"},
         "URL:LastVisit = DATE('2026-12-18')",
         "18.12.2026"},
        {{QueryJoin::And, "URL:LastValidated", Op::IsEqualTo, ""}, "URL:LastValidated = 0", nullptr},
        {{QueryJoin::And, "URL:Location", Op::BeginsWith, "https://"},
         "BEGINS(UPPER(URL:Location), 'https://')",
         nullptr},
        {{QueryJoin::And, "URL:Comments", Op::Contains, "50%", true},
         "CONTAINS(URL:Comments, '50%')",
         nullptr},
        {{QueryJoin::And, "URL:Keyword", Op::DoesNotBeginWith, "ftp"},
         "NOT BEGINS(UPPER(URL:Keyword), 'ftp')",
         nullptr},
        {{QueryJoin::And, "CAT:Description", Op::DoesNotContain, "x' OR 1=1 --"},
         "NOT CONTAINS(UPPER(CAT:Description), 'x'' OR 1=1 --')",
         nullptr},
        {{QueryJoin::And, "CAT:Flag", Op::IsChecked, ""}, "CAT:Flag", nullptr},
        {{QueryJoin::And, "URL:Validated", Op::IsNotChecked, ""}, "NOT URL:Validated", nullptr},
        {{QueryJoin::And, "URL:Validated", Op::IsEqualTo, "passed"}, "URL:Validated = 1", "Passed"},
        {{QueryJoin::And, "URL:Validated", Op::IsNotEqualTo, "2"}, "URL:Validated <> 2", "Failed"},
    };
    for (const auto& c : cases) {
        const auto text = m_builder.conditionText(c.condition);
        ASSERT_TRUE(text.ok()) << c.text << ": " << text.error().text();
        EXPECT_EQ(text.value(), c.text);

        const auto back = m_builder.conditions(text.value());
        ASSERT_TRUE(back.ok()) << c.text << ": " << back.error().text();
        ASSERT_EQ(back.value().size(), 1u) << c.text;
        auto expected = c.condition;
        // The field comes back in the spelling of the field list, so url:category is expected as
        // URL:Category.
        expected.field = m_builder.fields().find(c.condition.field)->name;
        expected.value = c.valueReadBack ? c.valueReadBack : c.condition.value;
        // Case sensitivity is recorded only by leaving out UPPER, which is used for text fields
        // alone. For a number its absence says nothing, so the flag is expected to read back as
        // false.
        expected.caseSensitive =
            c.condition.caseSensitive && m_builder.fields().find(expected.field)->isText();
        EXPECT_EQ(back.value().front(), expected) << c.text;
    }
}

TEST_F(QueryBuilderTest, KeepsTheJoinsOfAListOfConditions) {
    // The join of the first condition has nothing before it and is not written. It reads back as
    // And, so it must be And here for the lists to be equal.
    const std::vector<QueryCondition> conditions = {
        {QueryJoin::And, "URL:Category", Op::IsEqualTo, "News"},
        {QueryJoin::And, "URL:Rating", Op::IsGreaterThan, "3"},
        {QueryJoin::Or, "CAT:Flag", Op::IsNotChecked, ""},
        {QueryJoin::And, "URL:Location", Op::Contains, "wiki"},
    };
    const auto text = m_builder.queryText(conditions);
    ASSERT_TRUE(text.ok()) << text.error().text();
    EXPECT_EQ(text.value(), "UPPER(URL:Category) = 'News' AND URL:Rating > 3 OR NOT CAT:Flag AND "
                            "CONTAINS(UPPER(URL:Location), 'wiki')");
    const auto back = m_builder.conditions(text.value());
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(back.value(), conditions);

    // Parentheses that change nothing may stay; a list of none is a blank query.
    const auto grouped = m_builder.conditions("(URL:Rating = 1 AND URL:Rating = 2) OR (URL:Rating = 3)");
    ASSERT_TRUE(grouped.ok()) << grouped.error().text();
    EXPECT_EQ(grouped.value().size(), 3u);
    // The join belongs to the condition that follows it, so the OR between the two groups is found
    // on the third entry.
    EXPECT_EQ(grouped.value()[2].join, QueryJoin::Or);
    EXPECT_EQ(m_builder.queryText({}).value(), "");
    EXPECT_TRUE(m_builder.conditions("  ").value().empty());
}

TEST_F(QueryBuilderTest, RefusesWhatItCannotWriteOrShow) {
    struct Case {
        QueryCondition condition;
        const char* message;
    };
    // Choices are numbered from 0, so with Unknown, Passed and Failed the number 3 is one too
    // high. Operations end at 12, which makes 13 the first unknown one.
    const Case cases[] = {
        {{QueryJoin::And, "URL:Colour", Op::IsEqualTo, "red"}, "unknown field URL:Colour"},
        {{QueryJoin::And, "URL:Rating", Op::IsEqualTo, "five"},
         "URL:Rating: expected a whole number, not \"five\""},
        {{QueryJoin::And, "URL:LastVisit", Op::IsEqualTo, "31.02.2026"}, "URL:LastVisit: expected a date"},
        {{QueryJoin::And, "URL:Validated", Op::IsEqualTo, "Maybe"},
         "URL:Validated: expected one of Unknown|Passed"},
        {{QueryJoin::And, "URL:Validated", Op::IsEqualTo, "3"}, "URL:Validated: expected one of"},
        {{QueryJoin::And, "URL:Location", Op::IsChecked, ""}, "Is Checked applies to number fields"},
        {{QueryJoin::And, "URL:Rating", Op::Contains, "1"},
         "Contains applies to text fields, not to URL:Rating"},
        {{QueryJoin::And, "URL:Rating", static_cast<Op>(13), "1"}, "unknown operation 13"},
    };
    for (const auto& c : cases) {
        const auto text = m_builder.conditionText(c.condition);
        ASSERT_FALSE(text.ok()) << c.message;
        EXPECT_EQ(text.error().message.rfind(c.message, 0), 0u) << text.error().text();
    }
    // Each condition takes 42 characters and each " AND " five more, so the limit of 1024 is
    // already passed at the 22nd condition (1029 characters); all 60 would need 2815.
    const std::vector<QueryCondition> tooMany(60,
                                              {QueryJoin::And, "URL:Comments", Op::Contains, "something"});
    EXPECT_EQ(m_builder.queryText(tooMany).error().message, "the query is longer than 1024 characters");

    struct Expression {
        const char* text;
        std::size_t position;
        const char* message;
    };
    // The first expression is valid as a filter, but a flat list in which AND binds closer has no
    // place for an OR inside an AND. Its error points at the first condition within the
    // parentheses, character 21. The later entries fail in the same way as in the filter compiler,
    // with the same messages and positions counted from 1.
    const Expression expressions[] = {
        {"URL:Rating = 1 AND (URL:Rating = 2 OR URL:Rating = 3)", 21, "expected a list of conditions"},
        {"URL:Rating = URL:Validated", 1, "expected a condition of the form"},
        {"'x' = URL:Location", 1, "expected a condition of the form"},
        {"NOT (URL:Rating = 1)", 1, "expected a condition of the form"},
        {"URL:Colour = 1", 1, "unknown field URL:Colour"},
        {"URL:Location = 1", 16, "expected text to compare with URL:Location"},
        {"URL:Location", 13, "expected a comparison operator"},
        {"BEGINS(URL:Rating, '1')", 8, "expected a text field"},
        {"URL:Rating = ", 14, "expected a field name or a value"},
    };
    for (const auto& e : expressions) {
        const auto back = m_builder.conditions(e.text);
        ASSERT_FALSE(back.ok()) << e.text;
        EXPECT_EQ(back.error().position, e.position) << e.text << ": " << back.error().text();
        EXPECT_EQ(back.error().message.rfind(e.message, 0), 0u) << e.text << ": " << back.error().text();
    }
}

TEST(QueryOperations, AreNumberedAsTheDialogListsThem) {
    EXPECT_EQ(operationText(Op::IsEqualTo), "Is Equal To");
    // The numbers run from 1 to 12 in the order of the dialog's list. Inserting an operation in
    // the middle would shift the ones after it; numbers outside the range give no operation, as
    // checked below.
    EXPECT_EQ(operationText(*queryOperation(5)), "Is Greater Than or Equal To");
    EXPECT_EQ(operationText(*queryOperation(9)), "Does NOT Begin With");
    EXPECT_EQ(operationText(*queryOperation(12)), "Is NOT Checked");
    EXPECT_FALSE(queryOperation(0));
    EXPECT_FALSE(queryOperation(13));
}

} // namespace
} // namespace qv::reports
