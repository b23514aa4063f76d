#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace qv::import {

// A file of a browser's profile opened for reading, only when it is a regular file: a named pipe
// would hang the read and a device (/dev/zero) never end, so they are refused, and a folder too,
// saying what the file is ("is a named pipe, not a file").
class RegularFile final {
public:
    explicit RegularFile(const std::filesystem::path& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Why the file is not open: what it is, or the system's error text.
    const std::string& problem() const { return m_problem; }
    // The system's error number of a failed open (0 when the file is open or was refused for its kind).
    int errorNumber() const { return m_errno; }
    // The size when it was opened.
    std::uint64_t size() const { return m_size; }
    int descriptor() const { return m_fd; }
    // A stream over the file, which then owns it (nullptr when it is not open).
    std::FILE* releaseAsStream();

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    int m_errno = 0;
    std::string m_problem;
};

} // namespace qv::import
