/*
 * Opens a path without waiting, asks the open descriptor what kind of file it is, and keeps it
 * only when it is a regular file. After construction the object holds either a descriptor with its
 * size or a problem text, and a descriptor it keeps is closed by the destructor unless a stream
 * has taken it over.
 */
#include "import/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::import {
namespace {

std::string whatItIs(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "is a folder, not a file";
    }
    if (S_ISFIFO(mode)) {
        return "is a named pipe, not a file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device, not a file";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket, not a file";
    }
    return "is not a regular file";
}

} // namespace

RegularFile::RegularFile(const std::filesystem::path& path) {
    // Without O_NONBLOCK the open of a pipe waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_errno = errno;
        m_problem = std::strerror(m_errno);
        return;
    }
    // The kind is asked of the descriptor, not of the path, so the file judged is the one that is
    // read, even if the path is replaced meanwhile.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        m_errno = errno;
        m_problem = std::strerror(m_errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        m_problem = whatItIs(status.st_mode);
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Set only after the checks: the early returns close `fd` themselves and leave isOpen() false.
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(status.st_size);
}

RegularFile::~RegularFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::FILE* RegularFile::releaseAsStream() {
    if (m_fd < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(m_fd, "rb");
    if (stream == nullptr) {
        m_errno = errno;
        m_problem = std::strerror(m_errno);
        return nullptr;
    }
    // The stream closes the descriptor from here on; without this the destructor would close it a
    // second time. When fdopen fails, the object still owns it.
    m_fd = -1;
    return stream;
}

} // namespace qv::import
