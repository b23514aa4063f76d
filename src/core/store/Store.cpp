#include "store/Store.h"

#include "store/HeldLocks.h"

#include <openssl/evp.h>

#include <array>

namespace qv::store {

const std::string& defaultOwnerPassword() {
    static const std::string password = "Qv2-Owner#Locations&Config*1999!xz"; // 34 characters
    return password;
}

namespace {

// The key is stretched once per process so that opening the encrypted file stays fast.
std::string deriveRawKey(const std::string& password) {
    static constexpr std::string_view salt = "Quorvane URLDATA owner key";
    std::array<unsigned char, 32> key{};
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      64000, EVP_sha256(), static_cast<int>(key.size()), key.data());
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "x'";
    for (const unsigned char byte : key) {
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0x0F]);
    }
    return text + "'";
}

} // namespace

Store::Store(shell::ErrorManager& errors, StoreOptions options)
    : m_errors(errors)
    , m_options(std::move(options))
    , m_dataKey(deriveRawKey(m_options.ownerPassword))
    , m_marker(std::make_unique<RunMarker>(m_options.directory)) {}

namespace {

std::string normalised(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace

Store::~Store() = default;

void Store::noteUsing(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    m_marker->noteUsing(normalised(path));
}

bool Store::checkDue(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    const auto name = normalised(path);
    if (!m_checked.insert(name).second) {
        return false;
    }
    return m_requested.erase(name) != 0 || m_marker->checkOwed(name);
}

void Store::noteSound(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    const auto name = normalised(path);
    m_checked.insert(name);
    m_marker->settle(name);
}

void Store::noteDamageSeen(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    m_marker->owe(normalised(path));
}

bool Store::firstDenialOf(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    return m_denied.insert(normalised(path)).second;
}

void Store::requestCheck(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    const auto name = normalised(path);
    m_checked.erase(name);
    m_requested.insert(name);
}

void Store::noteAttached(const std::filesystem::path& path) {
    HeldLocks::ofThisProcess().noteAttached(path);
}

bool Store::wasAttached(const std::filesystem::path& path) {
    return HeldLocks::ofThisProcess().wasAttached(path);
}

} // namespace qv::store
