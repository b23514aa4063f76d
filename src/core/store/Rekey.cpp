/*
 * Moves an encrypted data file to another key by copying it to a staging file beside it and then
 * exchanging the names. run() retries under the folder's lock until it has the file to itself,
 * copyUnderNewKey() makes the copy, and finishRenames() puts it in place. The journal's single
 * word steers recovery: "copied" lets finishInterrupted() carry on with the renames, anything else
 * makes it discard the staging file. keyDataFileAsOptionsSay() sits on top, choosing the key and
 * telling the store of it only after a completed change.
 */
#include "store/Rekey.h"

#include "shell/PasswordHash.h"
#include "shell/Text.h"
#include "store/FormatUpgrade.h"
#include "store/Sqlite.h"
#include "store/Store.h"
#include "store/StoreFileAccess.h"
#include "store/StoreKey.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

namespace qv::store {
namespace {

constexpr const char* JournalPrefix = ".quorvane-rekey.";
constexpr const char* CopyingState = "copying";
constexpr const char* CopiedState = "copied";
constexpr auto LookAgainAfter = std::chrono::milliseconds(200);

// A bare file name has an empty parent path, which cannot be opened as a folder: "main.db" gives
// "." and "data/main.db" gives "data".
std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

// The pages of the file under the old key are overwritten before it goes: under the owner key they
// would still open with the public default.
void scrubAndRemove(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail on a symbolic link, so the zeros cannot go through it into
    // another file; the remove below then takes away just the link.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor >= 0) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        const std::vector<char> zeros(64 * 1024, '\0');
        // A file of 150000 bytes is overwritten in parts of 65536, 65536 and 18928. A short write
        // advances `done` by what was really written, and an interrupted one is repeated at the
        // same offset.
        for (std::uintmax_t done = 0; !error && done < size;) {
            const auto part = static_cast<std::size_t>(std::min<std::uintmax_t>(zeros.size(), size - done));
            const auto wrote = ::pwrite(descriptor, zeros.data(), part, static_cast<off_t>(done));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                break;
            }
            done += static_cast<std::uintmax_t>(wrote);
        }
        ::fsync(descriptor);
        ::close(descriptor);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Leaving the write-ahead log needs the file to itself: another connection would go on using the
// old file after the new one has taken its name. The write lock is then held until the copy is
// complete.
bool takeForItself(const EncryptedConnection& source) {
    Statement mode(source.get(), "PRAGMA journal_mode = DELETE");
    const bool alone = mode.step() == SQLITE_ROW && mode.textView(0) == "delete";
    mode.reset();
    return alone && execute(source.get(), "BEGIN IMMEDIATE") == SQLITE_OK;
}

} // namespace

DataFileRekey::DataFileRekey(std::filesystem::path file, std::string oldKey, std::string newKey)
    : m_file(std::move(file))
    , m_oldKey(std::move(oldKey))
    , m_newKey(std::move(newKey)) {}

// For "data/main.db" this is "data/.quorvane-rekey.main.db": each data file has its own journal,
// so two files of one folder cannot mix up their states.
std::filesystem::path DataFileRekey::journal(const std::filesystem::path& file) {
    return folderOf(file) / (JournalPrefix + file.filename().string());
}

// Beside the file, and so in the same folder: rename() replaces a file in one step only within one
// file system.
std::filesystem::path DataFileRekey::staging(const std::filesystem::path& file) {
    return file.string() + ".rekey";
}

std::filesystem::path DataFileRekey::retired(const std::filesystem::path& file) {
    return file.string() + ".old-key";
}

// The folder's lock is held while the file is taken and copied, never while another connection is
// waited for: that one may belong to a program that waits for the lock itself, to attach a file.
RekeyOutcome DataFileRekey::run(const RekeyHooks& hooks) {
    for (;;) {
        {
            const DirectoryLock lock(folderOf(m_file));
            // Must come before the source is opened, since finishing an earlier change puts
            // another file, under another key, in this one's place.
            finishInterrupted(m_file, hooks);
            EncryptedConnection source(m_file, m_oldKey, StoredFormat::Current);
            if (!source.reads()) {
                return {RekeyOutcome::Status::Failed,
                        m_file.filename().string() + " does not open under its key"};
            }
            if (takeForItself(source)) {
                return copyUnderNewKey(source, hooks);
            }
        }
        // The block above has let go of both connection and lock by now. Without a keepWaiting
        // hook the first refusal ends the run as InUse.
        if (!hooks.keepWaiting || !hooks.keepWaiting()) {
            return {RekeyOutcome::Status::InUse,
                    m_file.filename().string() + " is in use by another program"};
        }
        std::this_thread::sleep_for(LookAgainAfter);
    }
}

RekeyOutcome DataFileRekey::copyUnderNewKey(EncryptedConnection& source, const RekeyHooks& hooks) {
    // The staging file goes before the journal: a stop between the two still leaves a journal that
    // makes the next run clear up.
    const auto forget = [&](std::string error) {
        source.close();
        removeStoreFile(staging(m_file));
        std::error_code ignored;
        std::filesystem::remove(journal(m_file), ignored);
        return RekeyOutcome{RekeyOutcome::Status::Failed, std::move(error)};
    };
    if (hooks.step) {
        hooks.step("journal");
    }
    // Written before the staging file exists; otherwise a stopped copy would leave one that
    // nothing tells the next run to remove.
    if (!writeFileDurably(journal(m_file), std::string(CopyingState) + '\n')) {
        return forget("the journal could not be written");
    }
    std::string error;
    if (!copyEncryptedFile({m_file, StoredFormat::Current, m_oldKey}, {staging(m_file), m_newKey}, error,
                           hooks.progress)) {
        return forget(error);
    }
    if (hooks.step) {
        hooks.step("copied");
    }
    // From here on a stopped change is finished, not forgotten. finishInterrupted() trusts this
    // word alone, so it may be written only after the copy has succeeded.
    if (!writeFileDurably(journal(m_file), std::string(CopiedState) + '\n')) {
        return forget("the journal could not be written");
    }
    // Ends the source's transaction and its hold on the old file before that file loses its name
    // and is overwritten.
    source.close();
    finishRenames(m_file, hooks);
    return {RekeyOutcome::Status::Rekeyed, {}};
}

// The old file keeps a second name until the new one has taken the file's name in one step, and is
// then overwritten and removed.
void DataFileRekey::finishRenames(const std::filesystem::path& file, const RekeyHooks& hooks) {
    std::error_code error;
    const auto old = retired(file);
    // This may be a second pass after a stop, so it goes by the files present. No staging file
    // means that the rename was already made, and only the scrubbing and the journal are left.
    if (std::filesystem::exists(staging(file), error)) {
        if (hooks.step) {
            hooks.step("keep old");
        }
        // create_hard_link() does not replace an existing name, so one left by a pass stopped
        // before the rename has to go first.
        std::filesystem::remove(old, error);
        std::filesystem::create_hard_link(file, old, error);
        if (hooks.step) {
            hooks.step("new in place");
        }
        // The second name must exist by now: the rename takes the old file's first one, and
        // without another its pages could not be reached for overwriting.
        std::filesystem::rename(staging(file), file, error);
        syncDirectory(folderOf(file));
    }
    // While both names lead to the same file, the new one is not in place, and scrubbing `old`
    // would destroy the live data.
    if (std::filesystem::exists(old, error) && !std::filesystem::equivalent(old, file, error)) {
        if (hooks.step) {
            hooks.step("scrub");
        }
        scrubAndRemove(old);
        syncDirectory(folderOf(file));
    }
    if (hooks.step) {
        hooks.step("done");
    }
    // Goes last, so that a stop during the scrubbing brings the next run back here.
    std::filesystem::remove(journal(file), error);
}

void DataFileRekey::finishInterrupted(const std::filesystem::path& file, const RekeyHooks& hooks) {
    std::ifstream journalFile(journal(file));
    if (!journalFile) {
        return;
    }
    std::string state;
    std::getline(journalFile, state);
    journalFile.close();
    if (state == CopiedState) {
        finishRenames(file, hooks);
        return;
    }
    // The copy had not been completed: the file under its name is whole under the old key.
    removeStoreFile(staging(file));
    std::error_code ignored;
    std::filesystem::remove(journal(file), ignored);
}

bool startupPasswordWanted(const Options& options) {
    return options.secure != 0 && !shell::trimRight(options.password).empty();
}

RekeyOutcome keyDataFileAsOptionsSay(Store& store, const Options& options,
                                     const std::optional<std::string>& password, const RekeyHooks& hooks) {
    const auto file = store.dataFile();
    const bool wanted = startupPasswordWanted(options);
    const auto kind = keyKindOf(file);
    // The key is derived again from the given password and the file's own salt; if it differs from
    // the store's key, the password has changed. Without a given password no change is seen and a
    // password-keyed file stays as it is.
    const bool passwordChanged = wanted && password && kind == KeyKind::Password &&
                                 store.dataKey() != passwordKey(*password, saltOf(file).value_or(""));
    if (kind == KeyKind::None || (wanted == (kind == KeyKind::Password) && !passwordChanged)) {
        return {};
    }
    std::string newKey = store.ownerDataKey();
    if (wanted) {
        // Checked before the file is copied, as a mistyped password would otherwise become the key
        // of the data.
        if (!password || !shell::verifyPassword(*password, options.password)) {
            return {RekeyOutcome::Status::Failed, "the start-up password is needed to key the data file"};
        }
        const auto salt = newPasswordSalt();
        if (!salt) {
            return {RekeyOutcome::Status::Failed, "no random source for the salt"};
        }
        newKey = passwordKey(*password, *salt);
    }
    auto outcome = DataFileRekey(file, store.dataKey(), newKey).run(hooks);
    // After InUse or Failed the store keeps the key it had.
    if (outcome.status == RekeyOutcome::Status::Rekeyed) {
        store.useDataKey(std::move(newKey), wanted);
    }
    return outcome;
}

} // namespace qv::store
