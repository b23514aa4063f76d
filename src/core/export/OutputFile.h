#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::exporting {

// A text file written a whole line at a time (LF endings) through a buffer. Write errors come back
// when the buffer goes to disk, so an error may belong to an earlier line than the one just given.
class OutputFile final {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Removes `path` and creates it anew, empty.
    [[nodiscard]] std::error_code create(const std::filesystem::path& path);
    [[nodiscard]] std::error_code writeLine(std::string_view line);
    // Writes what is buffered and closes; closing a file that is not open does nothing.
    [[nodiscard]] std::error_code close();

    bool isOpen() const { return m_fd >= 0; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::error_code flush();

    static constexpr std::size_t BufferSize = 256 * 1024;

    int m_fd = -1;
    std::filesystem::path m_path;
    std::string m_buffer;
};

// "No space left on device (28)": the system's text with its number, as messages show errors.
std::string errorText(const std::error_code& error);

} // namespace qv::exporting
