/*
 * Handles the store's files on disk below the level of SQL: it builds the URI a database is opened
 * with, judges whether a file can be written, locks folders between programs, and replaces or
 * removes files. A replacement is written beside its target, synced, renamed over it, and then the
 * folder is synced, in that order. Failures come back as a bool or are passed over in silence;
 * nothing here shows a message.
 */
#include "store/StoreFileAccess.h"

#include "shell/FileAccess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qv::store {

std::string fileUri(const std::filesystem::path& path, AccessMode mode) {
    const std::string text = std::filesystem::absolute(path).lexically_normal().string();
    std::string uri = "file:";
    for (const char ch : text) {
        // These three characters have a meaning of their own in a URI, so they are written as a
        // percent sign and two hex digits: '#' is 0x23, high half 2 and low half 3, and becomes
        // "%23".
        if (ch == '%' || ch == '?' || ch == '#') {
            static constexpr char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[static_cast<unsigned char>(ch) >> 4];
            uri += hex[static_cast<unsigned char>(ch) & 0x0F];
        } else {
            uri += ch;
        }
    }
    switch (mode) {
    case AccessMode::ReadOnly:
        return uri + "?mode=ro";
    case AccessMode::Unchanging:
        return uri + "?mode=ro&immutable=1";
    default:
        return uri;
    }
}

bool opensReadOnly(const std::filesystem::path& path) {
    return !shell::mayWrite(path) || !shell::mayWriteIn(path.parent_path());
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
    // again: doubling the quote in "a'b" finds it at 1 and goes on at 3. `from` must not be empty,
    // or the loop would not end.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// A file that does not exist yet, or that nobody has written a page to.
bool isUnwritten(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A missing file makes file_size report an error, which is why an error counts as unwritten.
    return error || size == 0;
}

namespace {

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

} // namespace

DirectoryLock::DirectoryLock(const std::filesystem::path& directory, Kind kind)
    : m_descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_descriptor >= 0) {
        // A signal can interrupt the wait for the lock, so flock is tried again on EINTR.
        while (::flock(m_descriptor, kind == Kind::Shared ? LOCK_SH : LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

DirectoryLock::~DirectoryLock() {
    // Closing the descriptor also gives up the flock held through it.
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

void removeStoreFile(const std::filesystem::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix, ignored);
    }
}

void syncDirectory(const std::filesystem::path& directory) {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

bool writeFileDurably(const std::filesystem::path& path, const std::string& content) {
    const auto written = std::filesystem::path(path.string() + ".new");
    const int descriptor =
        ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        return false;
    }
    std::size_t done = 0;
    // One write may take less than it was given, so the loop goes on from `done`. Empty content
    // skips the loop and still yields an empty file.
    while (done < content.size()) {
        const auto wrote = ::write(descriptor, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The data must be on disk before the rename, or a crash could leave the final name on a file
    // without its content.
    const bool ok = done == content.size() && ::fsync(descriptor) == 0;
    ::close(descriptor);
    std::error_code error;
    if (ok) {
        std::filesystem::rename(written, path, error);
    }
    if (!ok || error) {
        std::filesystem::remove(written, error);
        return false;
    }
    syncDirectory(folderOf(path));
    return true;
}

} // namespace qv::store
