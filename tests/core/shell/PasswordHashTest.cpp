/*
 * Checks how passwords are hashed for storage and verified. hashPassword returns one text made of
 * scheme, rounds, salt and digest, parted by dollar signs; verifyPassword reads rounds and salt
 * back from it, derives the digest again and compares. Since the text carries its own parameters,
 * hashes with other round counts still verify.
 */
#include "shell/PasswordHash.h"

#include <gtest/gtest.h>

namespace qv::shell {
namespace {

TEST(PasswordHash, VerifiesTheSamePasswordOnly) {
    const auto stored = hashPassword("Secret pass");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(isPasswordHash(*stored));
    EXPECT_LE(stored->size(), 255u);
    EXPECT_TRUE(stored->starts_with("pbkdf2-sha256$600000$"));
    EXPECT_EQ(stored->find("Secret"), std::string::npos);
    EXPECT_EQ(
        stored->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/=$-"),
        std::string::npos);

    EXPECT_TRUE(verifyPassword("Secret pass", *stored));
    // Both sides are padded by different amounts: blanks at the end are dropped from the password
    // and from the stored text.
    EXPECT_TRUE(verifyPassword("Secret pass   ", *stored + "      ")) << "trailing blanks do not count";
    EXPECT_FALSE(verifyPassword("secret pass", *stored)) << "letter case counts";
    EXPECT_FALSE(verifyPassword(" Secret pass", *stored));
}

// The published PBKDF2-HMAC-SHA256 vectors for "password" with the salt "salt": the hash is derived
// with the stored number of rounds, and every byte of it counts.
TEST(PasswordHash, KnownAnswers) {
    const std::string oneRound = "Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs=";
    const std::string manyRounds = "xeR41ZKIyEGqUw22hFxMjZYok6ABzk4RpJY4c6qYE0o=";
    struct Case {
        std::string stored;
        bool accepted;
    };
    // The two crossed cases pair a digest with the wrong number of rounds, so they would pass if
    // the stored number were not used.
    const Case cases[] = {
        {"pbkdf2-sha256$1$c2FsdA==$" + oneRound, true},
        {"pbkdf2-sha256$4096$c2FsdA==$" + manyRounds, true},
        {"pbkdf2-sha256$4096$c2FsdA==$" + oneRound, false},
        {"pbkdf2-sha256$1$c2FsdA==$" + manyRounds, false},
        // One byte of the digest changed: the last, and the first.
        {"pbkdf2-sha256$4096$c2FsdA==$xeR41ZKIyEGqUw22hFxMjZYok6ABzk4RpJY4c6qYE0s=", false},
        {"pbkdf2-sha256$4096$c2FsdA==$xOR41ZKIyEGqUw22hFxMjZYok6ABzk4RpJY4c6qYE0o=", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verifyPassword("password", c.stored), c.accepted) << c.stored;
    }
    EXPECT_FALSE(verifyPassword("Password", cases[1].stored));
}

TEST(PasswordHash, SaltsEveryHash) {
    const auto first = hashPassword("same");
    const auto second = hashPassword("same");
    ASSERT_TRUE(first && second);
    // Equal passwords give different texts because each call draws a new salt.
    EXPECT_NE(*first, *second);
}

TEST(PasswordHash, RefusesTextsThatAreNoHash) {
    const auto stored = *hashPassword("pw");
    // All up to the last dollar sign: scheme, rounds and salt without the digest.
    const auto salt = stored.substr(0, stored.rfind('$'));
    // "pbkdf2-sha256$" has 14 characters, so find('$', 14) finds the sign after the rounds. That
    // allows 0 and 999999999 rounds to be put in front of a good salt and digest. The other texts
    // are cut short, have a wrong digest, a fifth part or another scheme.
    for (const std::string& bad :
         {std::string("pw"), std::string(""), std::string("pbkdf2-sha256$"),
          "pbkdf2-sha256$0" + salt.substr(salt.find('$', 14)) + stored.substr(stored.rfind('$')),
          "pbkdf2-sha256$999999999" + salt.substr(salt.find('$', 14)) + stored.substr(stored.rfind('$')),
          salt + "$AAAA", salt + "$not base64!", stored + "$extra", "pbkdf2-sha1" + stored.substr(13)}) {
        EXPECT_FALSE(isPasswordHash(bad)) << bad;
        EXPECT_FALSE(verifyPassword("pw", bad)) << bad;
    }
    // Password and stored text are the same here. Falling back to a plain comparison would accept
    // it.
    EXPECT_FALSE(verifyPassword("pbkdf2-sha256$1$AAAA$AAAA", "pbkdf2-sha256$1$AAAA$AAAA"));
}

} // namespace
} // namespace qv::shell
