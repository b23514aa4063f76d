/*
 * Writes a text file through a new file beside it, so that the old one is replaced in a single
 * rename. create() opens the new file, writeLine() collects lines in a buffer that flush() sends
 * to disk, and commit() or discard() settles what becomes of the result. The open descriptor and
 * the temporary name are the state these share: either may be set without the other once finish()
 * has closed the file. The process number in the name lets removeLeftovers() tell an abandoned
 * file from one still being written.
 */
#include "export/OutputFile.h"

#include "shell/FileAccess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace qv::exporting {
namespace {

constexpr std::string_view TemporaryMark = ".qv-part-";
constexpr std::size_t RandomPartSize = 6; // the "XXXXXX" of mkostemp

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// The process that writes a new file, from its name; nothing for a name of another kind.
std::optional<pid_t> writerOf(std::string_view name) {
    // The last mark counts, since the file's own name may contain one as well. A mark at the very
    // start has no file name before it.
    const auto mark = name.rfind(TemporaryMark);
    if (mark == std::string_view::npos || mark == 0) {
        return std::nullopt;
    }
    const auto rest = name.substr(mark + TemporaryMark.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    const auto digits = static_cast<std::size_t>(end - rest.data());
    // For "sites.htm.qv-part-4242-a8Xk2P" the rest is "4242-a8Xk2P": 4 digits, the dash and 6
    // random characters make 11. The length is compared first, which keeps rest[digits] within the
    // name. Zero and negative numbers are refused because kill() takes them for process groups.
    if (error != std::errc() || pid <= 0 || rest.size() != digits + 1 + RandomPartSize ||
        rest[digits] != '-') {
        return std::nullopt;
    }
    return pid;
}

bool isRunning(pid_t pid) {
    // Signal 0 delivers nothing and only checks the process. EPERM means that it exists but
    // belongs to another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

void removeLeftovers(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (const auto end = std::filesystem::directory_iterator(); !error && entries != end;
         entries.increment(error)) {
        const auto writer = writerOf(entries->path().filename().native());
        std::error_code unknown;
        // is_regular_file() follows links, so a link to a regular file has to be ruled out
        // separately.
        if (writer && *writer != ::getpid() && !isRunning(*writer) && entries->is_regular_file(unknown) &&
            !entries->is_symlink(unknown)) {
            std::filesystem::remove(entries->path(), unknown);
        }
    }
}

bool isReadOnlyFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !shell::mayWrite(path);
}

OutputFile::~OutputFile() {
    discard();
}

std::error_code OutputFile::create(const std::filesystem::path& path) {
    discard();
    m_path = path;
    std::error_code unknown;
    if (std::filesystem::is_directory(path, unknown)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (isReadOnlyFile(path)) {
        return std::make_error_code(std::errc::permission_denied);
    }
    // A name of our own beside the file: renaming it over the file replaces a link by a file of our
    // own instead of writing through it.
    std::string temporary =
        path.string() + std::string(TemporaryMark) + std::to_string(::getpid()) + "-XXXXXX";
    // mkostemp() writes the random part into the string itself, so the name is only known after
    // this call. Being in the same folder keeps the later rename within one file system.
    m_fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        return lastError();
    }
    m_temporary = std::move(temporary);
    // mkostemp() creates the file readable and writable by its owner alone, hence the mode is set
    // here. The error is saved before discard(), whose system calls may change errno.
    if (::fchmod(m_fd, shell::replacementMode(path)) != 0) {
        const auto error = lastError();
        discard();
        return error;
    }
    m_buffer.reserve(BufferSize);
    return {};
}

std::error_code OutputFile::writeLine(std::string_view line) {
    if (m_fd < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    m_buffer.append(line);
    m_buffer.push_back('\n');
    // The size is checked after appending, so a line is not split and the buffer may grow past
    // BufferSize by part of a line.
    return m_buffer.size() >= BufferSize ? flush() : std::error_code{};
}

std::error_code OutputFile::flush() {
    std::string_view pending = m_buffer;
    std::error_code error;
    // write() may take only part of the data; the loop goes on with the remainder and repeats a
    // call that a signal interrupted.
    while (!pending.empty()) {
        const auto written = ::write(m_fd, pending.data(), pending.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = lastError();
            break;
        }
        pending.remove_prefix(static_cast<std::size_t>(written));
    }
    // What could not be written is dropped: carrying on goes on with the lines that follow.
    m_buffer.clear();
    return error;
}

std::error_code OutputFile::finish() {
    if (m_fd < 0) {
        return {};
    }
    auto error = flush();
    if (::close(m_fd) != 0 && !error) {
        error = lastError();
    }
    // The descriptor is given up even when close() reports an error, so it is not closed a second
    // time.
    m_fd = -1;
    return error;
}

std::error_code OutputFile::commit() {
    // An error from finish() does not prevent the rename: a caller that wants to keep the old file
    // calls discard() instead. The first error is the one returned.
    auto error = finish();
    if (m_temporary.empty()) {
        return error;
    }
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        if (!error) {
            error = lastError();
        }
        ::unlink(m_temporary.c_str());
    }
    m_temporary.clear();
    return error;
}

void OutputFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_buffer.clear();
}

std::string errorText(const std::error_code& error) {
    return error.message() + " (" + std::to_string(error.value()) + ")";
}

} // namespace qv::exporting
