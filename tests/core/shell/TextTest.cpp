/*
 * Checks the text helpers for folding case, cutting and trimming, and converting Windows-1252 to
 * UTF-8. Lengths are counted in characters and not in bytes throughout, and folding maps one
 * character to one.
 */
#include "shell/Text.h"

#include <gtest/gtest.h>

namespace qv::shell {
namespace {

TEST(FoldCase, IsSimpleFolding) {
    struct Case {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"ABC xyz", "abc xyz"},
        {"Straße", "straße"},     // ß stays one character
        {"ΣΑΣ σας", "σασ σασ"},   // Σ, σ and ς fold together
        {"İstanbul", "İstanbul"}, // İ would need two characters
        {"ÉCOLE Ünïcode", "école ünïcode"},
        {"\xff\xfe A", "\xff\xfe a"}, // invalid bytes are kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foldCase(c.text), c.folded) << c.text;
    }
    // Blanks at the end are ignored along with letter case, but ß does not equal ss.
    EXPECT_TRUE(equalsIgnoringCase("Straße  ", "STRAßE"));
    EXPECT_FALSE(equalsIgnoringCase("Strasse", "Straße"));
    EXPECT_EQ(keyText("News   "), "news");
}

TEST(CutToWidth, CountsCharactersAndNeverSplitsOne) {
    EXPECT_EQ(cutToWidth("héllo wörld", 5), "héllo");
    EXPECT_EQ(cutToWidth("日本語テキスト", 3), "日本語");
    // The emoji takes four bytes in UTF-8 and counts as one character.
    EXPECT_EQ(cutToWidth("a😀b", 2), "a😀");
    EXPECT_EQ(cutToWidth("short", 80), "short");
    EXPECT_EQ(cutToWidth("abc", 0), "");
    EXPECT_EQ(characterCount("日本語 ok"), 6u);
    EXPECT_EQ(trimRight("text   "), "text");
    EXPECT_EQ(trimmed("   "), "");
}

TEST(Windows1252, MapsTheHighControlRangeToItsCharacters) {
    EXPECT_EQ(windows1252ToUtf8("\x80 \x85 \x93quoted\x94 \x99"), "€ … “quoted” ™");
    EXPECT_EQ(windows1252ToUtf8("caf\xe9 \xa0"), "café \u00a0");
    // 81 has no character in Windows-1252 and passes through as the control code of the same
    // number; 9F is Ÿ.
    EXPECT_EQ(windows1252ToUtf8("\x81\x9f"), "\u0081Ÿ");
    EXPECT_FALSE(isValidUtf8("caf\xe9"));
    EXPECT_TRUE(isValidUtf8(windows1252ToUtf8("caf\xe9 \x80")));
}

} // namespace
} // namespace qv::shell
