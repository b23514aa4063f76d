/*
 * Checks the built-in lists of fields that a query may use, and the text form in which such a list
 * is handed over. In that form a row has ten columns separated by one mark and ends with another.
 * parse accepts the marks both as UTF-8 and as single bytes of a code page, and names the row when
 * something is malformed.
 */
#include "reports/QueryFieldList.h"

#include <gtest/gtest.h>

namespace qv::reports {
namespace {

TEST(QueryFieldList, HoldsTheBrowseAndReportLists) {
    const auto browse = QueryFieldList::browseFields();
    ASSERT_EQ(browse.fields().size(), 20u);
    EXPECT_EQ(browse.fields().front().name, "CAT:Category");
    const auto* flag = browse.find("cat:flag");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->entryKind, QueryField::CheckBox);
    const auto* validated = browse.find("URL:Validated");
    ASSERT_NE(validated, nullptr);
    EXPECT_EQ(validated->choiceList(), (std::vector<std::string>{"Unknown", "Passed", "Failed"}));
    EXPECT_TRUE(browse.find("URL:LastVisit")->isDate());
    EXPECT_FALSE(browse.find("URL:Rating")->isDate());

    const auto report = QueryFieldList::reportFields();
    EXPECT_EQ(report.fields().size(), 17u);
    EXPECT_EQ(report.find("CAT:Flag"), nullptr);
    // Handed over as one text of 975 single-byte characters.
    const auto stored = report.storedForm();
    std::size_t characters = 0;
    for (const char c : stored) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
        // separator counts as one character.
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    EXPECT_EQ(characters, 975u);
}

TEST(QueryFieldList, ReadsItsStoredFormInUtf8AndInTheCodePage) {
    const auto browse = QueryFieldList::browseFields();
    const auto stored = browse.storedForm();
    // Adding 2 takes in both bytes of the row mark. The literal is broken after some marks because
    // a hex escape swallows every hex digit that follows, including the 0 or the C of CAT.
    EXPECT_EQ(stored.substr(0, stored.find("\xC2\xAB") + 2), "Category\xC2\xA6"
                                                             "0\xC2\xA6"
                                                             "CAT:Category\xC2\xA6@s50\xC2\xA6"
                                                             "50\xC2\xA6"
                                                             "1\xC2\xA6"
                                                             "1\xC2\xA6\xC2\xA6\xC2\xA6\xC2\xAB");
    const auto utf8 = QueryFieldList::parse(stored);
    ASSERT_TRUE(utf8.ok()) << utf8.error().text();
    EXPECT_EQ(utf8.value().fields(), browse.fields());

    // The single-byte form, with a code-page letter in a description and no final row mark.
    const std::string codePage = "Caf\xE9\xA6"
                                 "0\xA6"
                                 "X:Name\xA6@s20\xA6"
                                 "20\xA6"
                                 "1\xA6"
                                 "1\xA6\xA6\xA6\xAB"
                                 "Pick\xA6"
                                 "0\xA6X:Pick\xA6@n3\xA6"
                                 "1\xA6"
                                 "2\xA6"
                                 "3\xA6\xA6One|Two\xA6";
    const auto single = QueryFieldList::parse(codePage);
    ASSERT_TRUE(single.ok()) << single.error().text();
    ASSERT_EQ(single.value().fields().size(), 2u);
    EXPECT_EQ(single.value().fields()[0].description, "Café");
    // Columns five to seven hold length, type and entry kind, here 1, 2 and 3; the choices come
    // from the ninth.
    EXPECT_EQ(single.value().fields()[1], (QueryField{"Pick", "X:Pick", "@n3", 1, QueryField::Number,
                                                      QueryField::ChoiceList, "One|Two"}));
}

TEST(QueryFieldList, RefusesMalformedRows) {
    const std::string columns = "\xC2\xA6";
    const std::string rows = "\xC2\xAB";
    // A complete row, so that each error below comes only from what is added or changed.
    const std::string good = "A" + columns + "0" + columns + "X:A" + columns + "@s5" + columns + "5" +
                             columns + "1" + columns + "1" + columns + columns + columns + rows;
    EXPECT_EQ(QueryFieldList::parse(good + "B" + columns + "0" + columns + "X:B" + rows).error().message,
              "row 2: expected 10 columns, found 3");
    std::string badLength = good;
    // Searching with the separators on both sides finds the length column and not the 5 in @s5;
    // only the digit itself is replaced.
    badLength.replace(badLength.find(columns + "5" + columns) + columns.size(), 1, "five");
    EXPECT_EQ(QueryFieldList::parse(badLength).error().message,
              "row 1: expected whole numbers for length, type and entry kind");
    EXPECT_TRUE(QueryFieldList::parse("").value().fields().empty());
}

} // namespace
} // namespace qv::reports
