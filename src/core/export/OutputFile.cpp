#include "export/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv::exporting {
namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

} // namespace

OutputFile::~OutputFile() {
    (void)close();
}

std::error_code OutputFile::create(const std::filesystem::path& path) {
    (void)close();
    m_path = path;
    // Removing first replaces a link by a file of our own instead of writing through it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return lastError();
    }
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return lastError();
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
        pending.remove_prefix(static_cast<std::size_t>(written));
    }
    // What could not be written is dropped: carrying on goes on with the lines that follow.
    m_buffer.clear();
    return error;
}

std::error_code OutputFile::close() {
    if (m_fd < 0) {
        return {};
    }
    auto error = flush();
    if (::close(m_fd) != 0 && !error) {
        error = lastError();
    }
    m_fd = -1;
    return error;
}

std::string errorText(const std::error_code& error) {
    return error.message() + " (" + std::to_string(error.value()) + ")";
}

} // namespace qv::exporting
