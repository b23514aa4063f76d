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

} // namespace qv::store
