#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The keys of the encrypted data file. Without a start-up password it is under the owner password
// (which may be the public default); with one, under a key derived from that password and a salt
// of the file's own, so that a copy of the file opens only with the password.
namespace qv::store {

inline constexpr std::size_t FileSaltSize = 16;  // the first bytes of an encrypted file
inline constexpr int PasswordKeyRounds = 256000; // PBKDF2-HMAC-SHA512, as the store library's own

// The raw key ("x'…'") of the owner password, stretched once per process.
std::string ownerKey(const std::string& ownerPassword);

// A fresh salt for a file under a start-up password: eight random bytes and a mark made from them,
// which tells such a file from one under the owner key (whose salt is all random) by its first
// bytes alone. Nothing when the system gives no random bytes.
std::optional<std::string> newPasswordSalt();
bool isPasswordSalt(std::string_view salt);

// The raw key with the file's salt ("x'<key><salt>'") of a start-up password: the password
// without its trailing blanks, stretched with the salt (about a quarter of a second).
std::string passwordKey(std::string_view password, std::string_view salt);

// How the encrypted file at `path` is keyed, told by its salt.
enum class KeyKind { None, Owner, Password };
KeyKind keyKindOf(const std::filesystem::path& path);
// The file's salt; nothing when the file is missing or shorter.
std::optional<std::string> saltOf(const std::filesystem::path& path);

} // namespace qv::store
