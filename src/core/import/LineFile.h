#pragma once

#include "import/TextEncoding.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::import {

// A text file read one whole line at a time, however long the line; lines may end in LF, CRLF or
// CR. A file that is valid UTF-8 throughout is read as it is (a leading byte-order mark dropped);
// any other file is read in the character set that its first 64 KB declare in a <meta> tag, when
// the system knows that set, else as Windows-1252, and handed out as UTF-8. A line longer than the
// line limit (64 MB) is passed over, and its number kept: a file without line breaks is never held
// whole.
class LineFile final {
public:
    enum class OpenResult { Ok, CreateFailed, OpenFailed };
    static constexpr std::size_t DefaultLineLimit = std::size_t(64) * 1024 * 1024;

    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // Opens `path` for reading; a missing file is created empty first.
    [[nodiscard]] OpenResult open(const std::filesystem::path& path);
    // The next line without its line ending; false at the end of the file.
    bool next(std::string& line);

    // Lines longer than this many bytes are passed over (set before open()).
    void setLineLimit(std::size_t bytes) { m_lineLimit = bytes; }
    std::size_t lineLimit() const { return m_lineLimit; }
    // The numbers (from 1) of the lines passed over so far for their length.
    const std::vector<std::uint64_t>& longLines() const { return m_longLines; }

    std::uint64_t size() const { return m_size; }
    std::uint64_t bytesRead() const { return m_consumed; }
    // "UTF-8", or the character set the file is read in ("WINDOWS-1252", "MACINTOSH" ...).
    std::string encoding() const { return m_decoder ? m_decoder->name() : "UTF-8"; }
    // The system's error number of a failed open.
    int errorNumber() const { return m_errno; }

private:
    bool nextRaw(std::string& line, bool& tooLong);
    bool fill();
    void rewind();
    bool scanIsUtf8();
    void chooseDecoder();

    std::FILE* m_file = nullptr;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_consumed = 0;
    bool m_atStart = true;
    std::optional<TextDecoder> m_decoder; // for a file that is not UTF-8
    int m_errno = 0;
    std::size_t m_lineLimit = DefaultLineLimit;
    std::uint64_t m_lineNumber = 0;
    std::vector<std::uint64_t> m_longLines;
};

} // namespace qv::import
