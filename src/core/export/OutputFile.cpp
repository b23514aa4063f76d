/*
 * Writes lines to a temporary file in the target's directory and swaps it in by rename. `create`
 * opens the temporary, `writeLine` fills the buffer that `flush` empties, `finish` closes the
 * descriptor and `commit` renames. Descriptor and temporary name are separate state: after
 * `finish` the first is gone, while the second still waits for `commit` or `discard`.
 */
#include "export/OutputFile.h"

#include "shell/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qv::exporting {
namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

} // namespace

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
    std::string temporary = path.string() + ".XXXXXX";
    // The X's are replaced in place by the name chosen, so `m_temporary` is set only once the file
    // exists and `discard` has something to remove.
    m_fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        return lastError();
    }
    m_temporary = std::move(temporary);
    // mkostemp creates the file for its owner alone (0600), and the rename would carry that mode
    // over to the final name.
    if (::fchmod(m_fd, shell::replacementMode(path)) != 0) {
        // Taken before `discard`, whose system calls may overwrite errno.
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
    return m_buffer.size() >= BufferSize ? flush() : std::error_code{};
}

std::error_code OutputFile::flush() {
    std::string_view pending = m_buffer;
    std::error_code error;
    while (!pending.empty()) {
        const auto written = ::write(m_fd, pending.data(), pending.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = lastError();
            break;
        }
        // A write may take fewer bytes than offered: of 100 pending with 60 written, the loop goes
        // on with the last 40.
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
    // An error from the flush came first and is kept over one from closing.
    if (::close(m_fd) != 0 && !error) {
        error = lastError();
    }
    m_fd = -1;
    return error;
}

std::error_code OutputFile::commit() {
    auto error = finish();
    if (m_temporary.empty()) {
        return error;
    }
    // The rename goes ahead even after a write error; the first error is the one returned.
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
