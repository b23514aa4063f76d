#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::shell {

// The start-up password is kept only as a salted slow hash:
// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>", printable, under 255 characters.
// Trailing blanks of a password do not count; letter case does.

inline constexpr int passwordHashIterations = 600000;

// Nothing when the system gives no random salt.
[[nodiscard]] std::optional<std::string> hashPassword(std::string_view password);

// True when `candidate` is the password that `stored` was made from. A stored text that is no hash
// of this form never matches.
[[nodiscard]] bool verifyPassword(std::string_view candidate, std::string_view stored);

bool isPasswordHash(std::string_view stored);

} // namespace qv::shell
