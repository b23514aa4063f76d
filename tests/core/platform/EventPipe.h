#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::test {

// The next line from `descriptor`, with what was read beyond it kept in `buffer`; nothing when no
// whole line came within `limit` or the writer closed its end.
inline std::optional<std::string> readLine(int descriptor, std::string& buffer,
                                           std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (const auto newline = buffer.find('\n'); newline != std::string::npos) {
            auto line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{descriptor, POLLIN, 0};
        if (descriptor < 0 || left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char chunk[512];
        const auto count = ::read(descriptor, chunk, sizeof chunk);
        if (count <= 0 && (entry.revents & POLLHUP) != 0) {
            return std::nullopt;
        }
        if (count > 0) {
            buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }
}

// A named pipe that started test programs write one line per event into; the test reads the lines
// as they come, waiting at most a given time for each.
class EventPipe final {
public:
    explicit EventPipe(std::filesystem::path path)
        : m_path(std::move(path)) {
        mkfifo(m_path.c_str(), 0600);
        m_read = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Holding a write end keeps the pipe from reporting end-of-file between writers.
        m_keepOpen = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    ~EventPipe() {
        ::close(m_keepOpen);
        ::close(m_read);
    }
    EventPipe(const EventPipe&) = delete;
    EventPipe& operator=(const EventPipe&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    std::optional<std::string> next(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return readLine(m_read, m_buffer, limit);
    }

private:
    std::filesystem::path m_path;
    int m_read = -1;
    int m_keepOpen = -1;
    std::string m_buffer;
};

// Writes an executable shell script.
inline void writeScript(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(("#!/bin/sh\n" + body).c_str(), file);
    std::fclose(file);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

} // namespace qv::test
