#include "store/Store.h"

#include <openssl/evp.h>

#include <array>

namespace qv::store {

const std::string& defaultOwnerPassword() {
    static const std::string password = "Qv2-Owner#Locations&Config*1999!xz"; // 34 characters
    return password;
}

namespace {

// The key is stretched once per process so that opening the encrypted file stays fast.
std::string stretchOwnerPassword(const std::string& password) {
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

// Every store object of the process shares the stretched key of the last owner password.
std::string deriveRawKey(const std::string& password) {
    static std::mutex mutex;
    static std::string lastPassword;
    static std::string lastKey;
    std::lock_guard lock(mutex);
    if (lastKey.empty() || lastPassword != password) {
        lastKey = stretchOwnerPassword(password);
        lastPassword = password;
    }
    return lastKey;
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
    std::lock_guard lock(m_mutex);
    m_attached.insert(std::filesystem::absolute(path).lexically_normal().string());
}

bool Store::wasAttached(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    return m_attached.count(std::filesystem::absolute(path).lexically_normal().string()) != 0;
}

FormatUpgradeOutcome Store::bringToCurrentFormat(const std::filesystem::path& path) {
    const auto name = normalised(path);
    std::lock_guard formats(m_formatMutex);
    if (const auto found = m_formats.find(name); found != m_formats.end()) {
        return found->second;
    }
    bool afterCleanCloses = false;
    {
        std::lock_guard lock(m_mutex);
        m_marker->noteUsing(name);
        afterCleanCloses = !m_marker->followsEndedRun();
    }
    auto outcome = FormatUpgrade(path, m_dataKey).run(afterCleanCloses, m_upgradeHooks);
    // A file that is not there yet is made in the current format; one that cannot be read is
    // looked at again when it is next opened.
    if (outcome.status != FormatUpgradeOutcome::Status::Missing &&
        outcome.status != FormatUpgradeOutcome::Status::Unreadable) {
        m_formats[name] = outcome;
    }
    return outcome;
}

void Store::setFormatUpgradeHooks(FormatUpgradeHooks hooks) {
    std::lock_guard formats(m_formatMutex);
    m_upgradeHooks = std::move(hooks);
}

bool Store::keptInOlderFormat(const std::filesystem::path& path) {
    std::lock_guard formats(m_formatMutex);
    const auto found = m_formats.find(normalised(path));
    return found != m_formats.end() && found->second.status == FormatUpgradeOutcome::Status::KeptOlder;
}

void Store::noteCurrentFormat(const std::filesystem::path& path) {
    std::lock_guard formats(m_formatMutex);
    m_formats[normalised(path)] = {};
}

} // namespace qv::store
