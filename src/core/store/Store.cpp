/*
 * Holds the state that the sessions of one process share: the data file's key, the damage checks
 * owed or done, and the outcome of each format upgrade. Files are looked up by normalised path.
 * m_mutex guards the check records and the run marker, m_keyMutex the key and its origin, and
 * m_formatMutex the upgrade outcomes, while m_formatRunMutex lets one upgrade run at a time. For a
 * damage check, checkDue hands out the work, and noteSound or noteDamageSeen records what was
 * found.
 */
#include "store/Store.h"

#include "store/StoreKey.h"
#include "store/TableDefinition.h"

namespace qv::store {

const std::string& defaultOwnerPassword() {
    static const std::string password = "Qv2-Owner#Locations&Config*1999!xz"; // 34 characters
    return password;
}

// The initialisers rely on the declaration order in the class: m_options comes before m_dataKey
// and m_marker, which read from it.
Store::Store(shell::ErrorManager& errors, StoreOptions options)
    : m_errors(errors)
    , m_options(std::move(options))
    , m_dataKey(ownerKey(m_options.ownerPassword))
    , m_marker(std::make_unique<RunMarker>(m_options.directory)) {}

namespace {

// Gives one file one name, so "data/../data/A" and "data/A" share an entry. It works on the text
// alone and does not resolve symbolic links.
std::string normalised(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace

Store::~Store() = default;

void Store::noteUsing(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    m_marker->noteUsing(normalised(path));
}

OwedCheck Store::checkDue(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    const auto name = normalised(path);
    // The file counts as checked from here on, before the caller has run the check, so a second
    // session opening it gets None.
    if (!m_checked.insert(name).second) {
        return OwedCheck::None;
    }
    // A request is used up by this call and outranks whatever the marker owes.
    return m_requested.erase(name) != 0 ? OwedCheck::Full : m_marker->checkOwed(name);
}

void Store::noteSound(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    const auto name = normalised(path);
    // A file just made has not been through checkDue; entering it here keeps its next open from
    // checking it.
    m_checked.insert(name);
    m_damageTold.erase(name);
    m_marker->settle(name);
}

void Store::noteDamageSeen(const std::filesystem::path& path) {
    DamageListener listener;
    {
        std::lock_guard lock(m_mutex);
        const auto name = normalised(path);
        m_marker->oweFullCheck(name);
        if (m_damageTold.insert(name).second) {
            listener = m_damageListener;
        }
    }
    // Called on a copy after the lock is released, so the listener may call back into the store
    // without blocking on m_mutex.
    if (listener) {
        listener(path);
    }
}

void Store::setDamageListener(DamageListener listener) {
    std::lock_guard lock(m_mutex);
    m_damageListener = std::move(listener);
}

// Answers from the same records as checkDue but changes none of them, so the check stays due.
bool Store::checkOwed(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    const auto name = normalised(path);
    return m_checked.count(name) == 0 &&
           (m_requested.count(name) != 0 || m_marker->checkOwed(name) != OwedCheck::None);
}

bool Store::firstDenialOf(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    return m_denied.insert(normalised(path)).second;
}

void Store::requestCheck(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    const auto name = normalised(path);
    // Without this, checkDue would answer None for a file already opened in this run, and the
    // request would wait unused.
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
    // One look at a time; the outcomes are read meanwhile under their own lock, so that a thread that
    // holds the folder's lock (making a file) never waits for one that waits for the folder.
    std::lock_guard running(m_formatRunMutex);
    {
        std::lock_guard formats(m_formatMutex);
        if (const auto found = m_formats.find(name); found != m_formats.end()) {
            return found->second;
        }
    }
    bool afterCleanCloses = false;
    {
        // The marker is guarded by m_mutex, which is released again before the upgrade runs, so
        // checks on other files need not wait for it.
        std::lock_guard lock(m_mutex);
        m_marker->noteUsing(name);
        afterCleanCloses = !m_marker->followsEndedRun();
    }
    auto outcome = FormatUpgrade(path, dataKey()).run(afterCleanCloses, m_upgradeHooks);
    // A file that is not there yet is made in the current format; one that cannot be read is
    // looked at again when it is next opened.
    if (outcome.status != FormatUpgradeOutcome::Status::Missing &&
        outcome.status != FormatUpgradeOutcome::Status::Unreadable) {
        std::lock_guard formats(m_formatMutex);
        m_formats[name] = outcome;
    }
    return outcome;
}

void Store::setFormatUpgradeHooks(FormatUpgradeHooks hooks) {
    // Waits for a running upgrade to end, so the hooks are not replaced while it uses them. A hook
    // must therefore not call this itself.
    std::lock_guard running(m_formatRunMutex);
    m_upgradeHooks = std::move(hooks);
}

// Only a file noted as KeptOlder has another format; one not looked at yet counts as current.
StoredFormat Store::attachedFormatOf(const std::filesystem::path& path) {
    std::lock_guard formats(m_formatMutex);
    const auto found = m_formats.find(normalised(path));
    return found != m_formats.end() && found->second.status == FormatUpgradeOutcome::Status::KeptOlder
               ? found->second.format
               : StoredFormat::Current;
}

void Store::noteCurrentFormat(const std::filesystem::path& path) {
    std::lock_guard formats(m_formatMutex);
    // Replaces the finding about the file that stood here before, and bringToCurrentFormat then
    // answers with this entry without looking again.
    m_formats[normalised(path)] = {};
}

std::filesystem::path Store::dataFile() const {
    return m_options.directory / storeFileDefinition(StoreFile::Data).fileName;
}

// Returns a copy, because useDataKey may replace the key from another thread.
std::string Store::dataKey() const {
    std::lock_guard lock(m_keyMutex);
    return m_dataKey;
}

std::string Store::ownerDataKey() const {
    return ownerKey(m_options.ownerPassword);
}

bool Store::needsStartupPassword() const {
    std::lock_guard lock(m_keyMutex);
    // The file is looked at only while no start-up password has been accepted.
    return !m_unlockedByPassword && keyKindOf(dataFile()) == KeyKind::Password;
}

bool Store::unlockedByPassword() const {
    std::lock_guard lock(m_keyMutex);
    return m_unlockedByPassword;
}

bool Store::unlock(const std::string& password) {
    const auto salt = saltOf(dataFile());
    if (!salt || !isPasswordSalt(*salt)) {
        return false;
    }
    auto key = passwordKey(password, *salt);
    // Trying the key on the file is the test of the password. The key in use is replaced only
    // after it passes.
    if (storedFormatOf(dataFile(), key) != StoredFormat::Current) {
        return false;
    }
    useDataKey(std::move(key), true);
    return true;
}

// Key and origin change under one lock, so no reader sees the new key with the old flag.
void Store::useDataKey(std::string key, bool fromPassword) {
    std::lock_guard lock(m_keyMutex);
    m_dataKey = std::move(key);
    m_unlockedByPassword = fromPassword;
}

} // namespace qv::store
