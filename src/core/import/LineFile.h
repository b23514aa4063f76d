#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace qv::import {

// A text file read one whole line at a time, however long the line; lines may end in LF, CRLF or
// CR. A file that is valid UTF-8 throughout is read as it is (a leading byte-order mark dropped);
// any other file is read as Windows-1252 and handed out as UTF-8.
class LineFile final {
public:
    enum class OpenResult { Ok, CreateFailed, OpenFailed };

    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // Opens `path` for reading; a missing file is created empty first.
    [[nodiscard]] OpenResult open(const std::filesystem::path& path);
    // The next line without its line ending; false at the end of the file.
    bool next(std::string& line);

    std::uint64_t size() const { return m_size; }
    std::uint64_t bytesRead() const { return m_consumed; }
    bool isWindows1252() const { return m_windows1252; }
    // The system's error number of a failed open.
    int errorNumber() const { return m_errno; }

private:
    bool nextRaw(std::string& line);
    bool fill();
    void rewind();
    bool scanIsUtf8();

    std::FILE* m_file = nullptr;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_consumed = 0;
    bool m_atStart = true;
    bool m_windows1252 = false;
    int m_errno = 0;
};

} // namespace qv::import
