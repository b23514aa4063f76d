#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::exporting {

// A text file written a whole line at a time (LF endings) through a buffer. The lines go to a new
// file beside it, which takes the file's place only when committed: a run that fails or is killed
// leaves the file as it was. The new file is named after the file, the process writing it and a
// random part ("sites.htm.qv-part-4242-a8Xk2P"), so that what a killed run left can be told from
// anything else in the folder. Write errors come back when the buffer goes to disk, so an error may
// belong to an earlier line than the one just given.
class OutputFile final {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the new file for `path`; a file there that is read-only is refused (EACCES).
    [[nodiscard]] std::error_code create(const std::filesystem::path& path);
    [[nodiscard]] std::error_code writeLine(std::string_view line);
    // Writes what is buffered and ends the writing; the file is not replaced yet.
    [[nodiscard]] std::error_code finish();
    // Finishes and puts the new file in the place of the old one.
    [[nodiscard]] std::error_code commit();
    // Drops the new file; the old one stays.
    void discard();
    // The same as commit(); closing a file that is not open does nothing.
    [[nodiscard]] std::error_code close() { return commit(); }

    bool isOpen() const { return m_fd >= 0; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::error_code flush();

    static constexpr std::size_t BufferSize = 256 * 1024;

    int m_fd = -1;
    std::filesystem::path m_path;
    std::string m_temporary; // the new file until it is committed or discarded
    std::string m_buffer;
};

// Removes the new files that runs of processes no longer running left in `folder` (killed before
// they could commit or drop them). Those of running processes are theirs and stay.
void removeLeftovers(const std::filesystem::path& folder);

// True when `path` is a file whose read-only attribute forbids replacing it.
bool isReadOnlyFile(const std::filesystem::path& path);

// "No space left on device (28)": the system's text with its number, as messages show errors.
std::string errorText(const std::error_code& error);

} // namespace qv::exporting
