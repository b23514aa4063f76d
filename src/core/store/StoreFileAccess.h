#pragma once

#include <filesystem>
#include <string>

// How a session reaches the store files on disk; shared by the parts of the session.
namespace qv::store {

constexpr int LockWaitMilliseconds = 10000; // waits for a lock held by another user ("Recover=10")

// How a file is attached. A file that cannot change (read-only media, a folder the user may not
// write) is best opened as such: no locks and no log files beside it.
enum class AccessMode { ReadWrite, ReadOnly, Unchanging };

std::string fileUri(const std::filesystem::path& path, AccessMode mode);
// A file the program may not write, or one in a folder where its log cannot be made, is read only.
bool opensReadOnly(const std::filesystem::path& path);
// A file that does not exist yet, or that nobody has written a page to.
bool isUnwritten(const std::filesystem::path& path);
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

// An exclusive lock on a directory between programs, held for the lifetime of the object. Two of
// them on one directory exclude each other within one process too: never nest them.
class DirectoryLock final {
public:
    // A shared lock lets others have shared ones too (attaching the data file), an exclusive one
    // (replacing it) waits for them all and keeps them out.
    enum class Kind { Exclusive, Shared };
    explicit DirectoryLock(const std::filesystem::path& directory, Kind kind = Kind::Exclusive);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    int m_descriptor;
};

// Writes a small file of ours whole under `path` (written beside it and renamed into place, then
// synced with its folder): after a crash it holds the old content or the new, never a part.
bool writeFileDurably(const std::filesystem::path& path, const std::string& content);
// Removes a store file with its rollback journal, write-ahead log and shared memory.
void removeStoreFile(const std::filesystem::path& path);
// Makes the renames and removals done in a folder durable.
void syncDirectory(const std::filesystem::path& directory);

} // namespace qv::store
