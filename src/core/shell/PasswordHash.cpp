/*
 * Turns a password into one printable text that carries its own salt and iteration count, and
 * later checks a candidate against that text. Hashing draws a fresh salt, so the same password
 * gives a different text each time; checking repeats the derivation with the salt and count found
 * in the stored text. Both ways go through derive(), which keeps their treatment of the password
 * identical.
 */
#include "shell/PasswordHash.h"

#include "shell/Text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <vector>

namespace qv::shell {
namespace {

constexpr std::string_view scheme = "pbkdf2-sha256";
// Applies to new hashes; parse() takes a salt of another length too, as long as it is not empty.
constexpr std::size_t saltSize = 16;
constexpr std::size_t hashSize = 32;
// A stored count far above ours would make the start-up check hang; such a text is refused.
constexpr long maxIterations = 50'000'000;

struct ParsedHash {
    int iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

// EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator. 16 bytes
// of salt give 4 * (18 / 3) = 24 characters, 32 bytes of hash give 44.
std::string base64(const unsigned char* data, std::size_t size) {
    std::string out(4 * ((size + 2) / 3), '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts the padding as data.
    const auto padding = static_cast<std::size_t>(text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0);
    // 24 characters ending in "==" decode to 18 bytes and shrink to 16; 44 ending in one '=' go
    // from 33 to 32.
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

std::optional<ParsedHash> parse(std::string_view stored) {
    const auto text = trimRight(stored);
    if (!text.starts_with(scheme) || text.size() <= scheme.size() || text[scheme.size()] != '$') {
        return std::nullopt;
    }
    auto rest = text.substr(scheme.size() + 1);
    const auto first = rest.find('$');
    const auto second = first == std::string_view::npos ? first : rest.find('$', first + 1);
    // Exactly two '$' may follow the one after the scheme, giving three fields.
    if (second == std::string_view::npos || rest.find('$', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    long iterations = 0;
    const auto count = rest.substr(0, first);
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), iterations);
    // The end check refuses trailing characters such as "600000x", and the range check makes the
    // later cast to int lossless.
    if (error != std::errc{} || end != count.data() + count.size() || iterations < 1 ||
        iterations > maxIterations) {
        return std::nullopt;
    }
    auto salt = unbase64(rest.substr(first + 1, second - first - 1));
    auto hash = unbase64(rest.substr(second + 1));
    // verifyPassword() compares hashSize bytes, so a hash of another length must not get past
    // here.
    if (!salt || !hash || hash->size() != hashSize) {
        return std::nullopt;
    }
    return ParsedHash{static_cast<int>(iterations), std::move(*salt), std::move(*hash)};
}

bool derive(std::string_view password, const std::vector<unsigned char>& salt, int iterations,
            std::array<unsigned char, hashSize>& out) {
    const auto text = trimRight(password);
    return PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(),
                             static_cast<int>(out.size()), out.data()) == 1;
}

} // namespace

std::optional<std::string> hashPassword(std::string_view password) {
    std::vector<unsigned char> salt(saltSize);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        return std::nullopt;
    }
    std::array<unsigned char, hashSize> hash{};
    if (!derive(password, salt, passwordHashIterations, hash)) {
        return std::nullopt;
    }
    auto result = std::string(scheme) + "$" + std::to_string(passwordHashIterations) + "$" +
                  base64(salt.data(), salt.size()) + "$" + base64(hash.data(), hash.size());
    // A plain memset just before the end of scope could be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(hash.data(), hash.size());
    return result;
}

// The count comes from the stored text, so texts made with an older passwordHashIterations still
// match after that constant changes. A failed derivation skips the comparison, and CRYPTO_memcmp
// takes the same time wherever the bytes differ.
bool verifyPassword(std::string_view candidate, std::string_view stored) {
    const auto parsed = parse(stored);
    if (!parsed) {
        return false;
    }
    std::array<unsigned char, hashSize> hash{};
    const bool matches = derive(candidate, parsed->salt, parsed->iterations, hash) &&
                         CRYPTO_memcmp(hash.data(), parsed->hash.data(), hashSize) == 0;
    OPENSSL_cleanse(hash.data(), hash.size());
    return matches;
}

bool isPasswordHash(std::string_view stored) {
    return parse(stored).has_value();
}

} // namespace qv::shell
