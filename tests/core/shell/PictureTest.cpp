/*
 * Checks the parsing of display pictures and the formatting of values with them. A picture text
 * gives a kind, a width or pattern, and a flag that shows zero as blank; formatPicture applies it
 * to a text or a number. Both overloads are covered because they start from different types.
 */
#include "shell/Picture.h"
#include "shell/Dates.h"

#include <gtest/gtest.h>

namespace qv::shell {
namespace {

TEST(Picture, ParsesTheKindsInUse) {
    struct Case {
        const char* text;
        Picture::Kind kind;
        int width;
        bool blank;
    };
    // The width is the number in the picture, so @d17 has 17; a pattern has none and reports 0. A
    // closing b sets the blank flag for numbers and patterns.
    for (const auto& c :
         {Case{"@s255", Picture::Kind::Text, 255, false}, Case{"@S10", Picture::Kind::Text, 10, false},
          Case{"@n3", Picture::Kind::Number, 3, false}, Case{"@N2b", Picture::Kind::Number, 2, true},
          Case{"@d17", Picture::Kind::Date, 17, false}, Case{"@p pb", Picture::Kind::Pattern, 0, true}}) {
        const auto picture = Picture::parse(c.text);
        ASSERT_TRUE(picture) << c.text;
        EXPECT_EQ(picture->kind(), c.kind) << c.text;
        EXPECT_EQ(picture->width(), c.width) << c.text;
        EXPECT_EQ(picture->blankWhenZero(), c.blank) << c.text;
    }
    EXPECT_EQ(Picture::parse("@p pb")->pattern(), " ");
    // A missing @ or width, b on a text picture, unsupported kinds, and patterns that are not
    // closed or have text after the closing p.
    for (const char* bad : {"", "@", "s20", "@s", "@sx", "@s20b", "@d5", "@x3", "@p##", "@p#pq"}) {
        EXPECT_FALSE(Picture::parse(bad)) << bad;
    }
}

TEST(Picture, FormatsTextNumbersDatesAndPatterns) {
    // A fixed format keeps the date results independent of the user's locale. It outlives the
    // call, so it is undone at the end of the test.
    overrideShortDateFormat("%m/%d/%Y");
    struct TextCase {
        const char* picture;
        const char* value;
        const char* shown;
    };
    // Cuts count characters and not bytes, so "Straße" fits in 6. Dates are day numbers: 72625 is
    // 10/31/1999 and 0 is blank. An unknown picture leaves the value as it is.
    for (const auto& c :
         {TextCase{"@s6", "Straße und Weg", "Straße"}, TextCase{"@s5", "日本語のテキスト", "日本語のテ"},
          TextCase{"@S60", "short", "short"}, TextCase{"@N2b", "0", ""}, TextCase{"@N2b", " 7 ", "7"},
          TextCase{"@N2", "0", "0"}, TextCase{"@n3", "abc", "0"}, TextCase{"@d17", "72625", "10/31/1999"},
          TextCase{"@d17", "0", ""}, TextCase{"unknown", "as is", "as is"}}) {
        EXPECT_EQ(formatPicture(c.picture, c.value), c.shown) << c.picture << " " << c.value;
    }
    struct NumberCase {
        const char* picture;
        std::int64_t value;
        const char* shown;
    };
    // Numbers wider than their picture are shown whole, while @s2 cuts 12345 to 12. In "<#-##" the
    // value 5 fills three places as 005: the leading zero at < turns into a blank, those at #
    // stay, giving " 0-05".
    for (const auto& c :
         {NumberCase{"@N2b", 10, "10"}, NumberCase{"@n3", -5, "-5"}, NumberCase{"@N2", 1234, "1234"},
          NumberCase{"@d17", 0, ""}, NumberCase{"@d17", -3, ""}, NumberCase{"@p pb", 0, ""},
          NumberCase{"@p pb", 2, " "}, NumberCase{"@p<#-##p", 5, " 0-05"},
          NumberCase{"@p###-####p", 5551234, "555-1234"}, NumberCase{"@s2", 12345, "12"}}) {
        EXPECT_EQ(formatPicture(c.picture, c.value), c.shown) << c.picture << " " << c.value;
    }
    overrideShortDateFormat("");
}

} // namespace
} // namespace qv::shell
