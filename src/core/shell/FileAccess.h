#pragma once

#include <sys/types.h>

#include <filesystem>

namespace qv::shell {

// True when the program may write `path`, an existing file: its read-only attribute counts even
// for the superuser, as it does on other systems, and so does a read-only file system.
bool mayWrite(const std::filesystem::path& path);

// True when files may be made (and removed) in `folder`.
bool mayWriteIn(const std::filesystem::path& folder);

// The permissions a new file gets: 0666 less the process's umask, read without changing it.
mode_t newFileMode();

// The permissions of a file that replaces `path`: those of `path` when it exists, else newFileMode().
mode_t replacementMode(const std::filesystem::path& path);

} // namespace qv::shell
