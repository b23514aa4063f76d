/*
 * Derives the raw keys of the encrypted data file and tells from the file's first bytes which kind
 * of key it needs. Passwords go through PBKDF2 and come out as hex inside x'…'. A start-up
 * password's salt carries a mark computed from its own random half, so keyKindOf can recognise
 * such a file without trying a key. The last owner key is kept in memory shared by all threads,
 * behind a mutex.
 */
#include "store/StoreKey.h"

#include "shell/Text.h"
#include "store/Sqlite.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <mutex>

namespace qv::store {
namespace {

constexpr std::size_t RandomPart = 8;
constexpr std::size_t KeySize = 32;
constexpr std::string_view SaltMark = "Quorvane start-up password salt";

std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::string stretch(std::string_view password, std::string_view salt, int rounds, const EVP_MD* digest) {
    std::array<unsigned char, KeySize> key{};
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      rounds, digest, static_cast<int>(key.size()), key.data());
    std::string bytes(reinterpret_cast<const char*>(key.data()), key.size());
    // Wipes the key from the stack with a call the compiler may not drop as a dead store.
    OPENSSL_cleanse(key.data(), key.size());
    return bytes;
}

std::string markOf(std::string_view random) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    const std::string input = std::string(SaltMark) + std::string(random);
    EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_sha256(), nullptr);
    // The first 16 - 8 = 8 bytes of the hash fill the salt up behind its random part.
    return {reinterpret_cast<const char*>(digest.data()), FileSaltSize - RandomPart};
}

} // namespace

// The owner key keeps the derivation of the files written before start-up passwords keyed them.
std::string ownerKey(const std::string& ownerPassword) {
    static std::mutex mutex;
    static std::string lastPassword;
    static std::string lastKey;
    std::lock_guard lock(mutex);
    // A different password replaces the remembered pair, so one key is kept at a time.
    if (lastKey.empty() || lastPassword != ownerPassword) {
        static constexpr std::string_view salt = "Quorvane URLDATA owner key";
        lastKey = "x'" + hexOf(stretch(ownerPassword, salt, 64000, EVP_sha256())) + "'";
        lastPassword = ownerPassword;
    }
    return lastKey;
}

std::optional<std::string> newPasswordSalt() {
    std::array<unsigned char, RandomPart> random{};
    // RAND_bytes returns 1 on success; with another result the array may still be zeros and must
    // not become a salt.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        return std::nullopt;
    }
    const std::string part(reinterpret_cast<const char*>(random.data()), random.size());
    return part + markOf(part);
}

bool isPasswordSalt(std::string_view salt) {
    // The size is tested first because substr throws when its start lies beyond the end.
    return salt.size() == FileSaltSize && salt.substr(RandomPart) == markOf(salt.substr(0, RandomPart));
}

std::string passwordKey(std::string_view password, std::string_view salt) {
    const auto key = stretch(shell::trimRight(std::string(password)), salt, PasswordKeyRounds, EVP_sha512());
    // 32 key bytes and 16 salt bytes give 64 + 32 = 96 hex digits between the quotes.
    return "x'" + hexOf(key) + hexOf(salt) + "'";
}

std::optional<std::string> saltOf(const std::filesystem::path& path) {
    auto start = readFileStart(path.string(), FileSaltSize);
    if (!start || start->size() < FileSaltSize) {
        return std::nullopt;
    }
    return start;
}

KeyKind keyKindOf(const std::filesystem::path& path) {
    const auto salt = saltOf(path);
    if (!salt) {
        return KeyKind::None;
    }
    // A random owner salt passes for a marked one with a chance of one in 2^64, since 8 bytes must
    // match.
    return isPasswordSalt(*salt) ? KeyKind::Password : KeyKind::Owner;
}

} // namespace qv::store
