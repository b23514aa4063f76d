/*
 * Checks the parser and writer for list box format strings, which describe one column after
 * another: width, alignment, indent, modifiers, header and picture. Text is parsed into a vector
 * of columns that callers may change, and text() turns the columns back into a string. The round
 * trip matters because a layout changed by the user is written out and parsed again.
 */
#include "shell/ListFormat.h"

#include <gtest/gtest.h>

namespace qv::shell {
namespace {

// The list formats the program's windows use.
const char* const formatsInUse[] = {
    "10R(1)|MI@p pb@107L|M~Description~@S100@89L|M~Location~@S255@60L|M~Category~@S50@25L|M~Rating~@N2b@"
    "46L(2)|M~Keyword~L(1)@s10@47L(1)|M~Last Visit~@d17@51L(1)|M~Last "
    "Validated~@d17@100L(1)|M~Comments~@s255@"
    "100L(1)|M~User Name~@s40@80L(1)|M~Password~@s20@100L(1)|M~Custom 1~@s60@100L(1)|M~Custom 2~@s60@"
    "100L(1)|M~Custom 3~@s60@",
    "120L(1)M@s50@?",
    "120L(1)M@s30@?",
    "80L@s20@",
    "121L|M~Category~@s50@",
    "135L(1)|M~Browser Window~@s255@1020L(1)|M~URL~@s255@",
    "123L(1)|M~Category~L(0)@s50@1020L(1)|M~Description~L(0)@s255@",
    "60L|M~Location~@S60@60L|M~Description~@S60@26L|M~Rating~@N2@40L|M~Keyword~@s10@60L|M~Category~@S50@",
    "120L|M~Category~@s50@1020L~Description~@s255@",
};

TEST(ListFormat, EveryFormatInUseReadsBackAsItWas) {
    for (const char* text : formatsInUse) {
        const auto format = ListFormat::parse(text);
        ASSERT_TRUE(format) << text;
        // An exact round trip also shows that an indent of (0) is kept apart from no indent, as
        // the formats above use both.
        EXPECT_EQ(format->text(), text);
    }
    EXPECT_EQ(ListFormat::parse(formatsInUse[0])->columns().size(), 14u);
}

TEST(ListFormat, ReadsEveryPartOfAColumn) {
    const auto browse = ListFormat::parse(formatsInUse[0]);
    ASSERT_TRUE(browse);
    const auto& icon = browse->columns()[0];
    EXPECT_EQ(icon.width, 10);
    EXPECT_EQ(icon.alignment, ColumnAlignment::Right);
    EXPECT_EQ(icon.indent, 1);
    EXPECT_TRUE(icon.rightBorder && icon.resizable && icon.icon);
    EXPECT_FALSE(icon.header);
    EXPECT_EQ(icon.picture, "@p pb");

    // From "46L(2)|M~Keyword~L(1)@s10@": the alignment and indent before the header belong to the
    // data, those after it to the header.
    const auto& keyword = browse->columns()[5];
    EXPECT_EQ(keyword.width, 46);
    EXPECT_EQ(keyword.indent, 2);
    EXPECT_EQ(keyword.header, "Keyword");
    EXPECT_EQ(keyword.headerAlignment, ColumnAlignment::Left);
    EXPECT_EQ(keyword.headerIndent, 1);
    EXPECT_EQ(keyword.picture, "@s10");
    EXPECT_FALSE(keyword.icon);

    const auto combo = ListFormat::parse("120L(1)M@s50@?");
    ASSERT_TRUE(combo);
    // The ? after the picture marks the column as locator.
    EXPECT_TRUE(combo->columns()[0].locator);
    EXPECT_TRUE(combo->columns()[0].resizable);
    EXPECT_FALSE(combo->columns()[0].rightBorder);

    // The parsed format is a temporary, so the column is copied and not bound by reference.
    const auto plain = ListFormat::parse("80L@s20@")->columns()[0];
    EXPECT_FALSE(plain.indent);
    EXPECT_FALSE(plain.locator);
}

TEST(ListFormat, WritesTheLayoutTheUserLeft) {
    auto format = *ListFormat::parse("135L(1)|M~Browser Window~@s255@1020L(1)|M~URL~@s255@");
    // A reference to the format's own columns: the swap and the new width below show up in text().
    auto& columns = format.columns();
    std::swap(columns[0], columns[1]);
    columns[0].width = 200;
    EXPECT_EQ(format.text(), "200L(1)|M~URL~@s255@135L(1)|M~Browser Window~@s255@");
    EXPECT_EQ(ListFormat::parse(format.text()), format);
}

TEST(ListFormat, KeepsModifiersItDoesNotUse) {
    const auto format = ListFormat::parse("40C(2)|_M~Head~C@n3@");
    ASSERT_TRUE(format);
    // The unknown "_" is stored apart from the known modifiers, so it is written after them: "|_M"
    // comes back as "|M_".
    EXPECT_EQ(format->columns()[0].otherModifiers, "_");
    EXPECT_EQ(format->columns()[0].alignment, ColumnAlignment::Centre);
    EXPECT_EQ(format->text(), "40C(2)|M_~Head~C@n3@");
}

TEST(ListFormat, RefusesMalformedText) {
    // In order: empty text, no width, no alignment, an unknown alignment, an open and a
    // non-numeric indent, an open header, no picture, an open and an empty picture, and a second
    // column that stops after its width.
    for (const char* bad : {"", "L@s10@", "10@s10@", "10X@s10@", "10L(@s10@", "10L(x)@s10@", "10L~Head@s10@",
                            "10L~Head~", "10L@s10", "10L@@", "10L@s10@20"}) {
        EXPECT_FALSE(ListFormat::parse(bad)) << bad;
    }
}

} // namespace
} // namespace qv::shell
