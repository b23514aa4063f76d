/*
 * Opens a file, reads it through once to settle its encoding, then returns to the start and hands
 * out its lines. Both passes cut their lines with nextRaw from one buffer that fill reloads; next
 * adds the line numbers, the byte-order mark and the conversion on top. A successful open must
 * come before next, because it sizes the buffer and sets the decoder.
 */
#include "import/LineFile.h"

#include "shell/Text.h"

#include <algorithm>
#include <cerrno>

namespace qv::import {
namespace {

constexpr std::size_t ChunkSize = 1 << 16;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t DeclarationWindow = 64 << 10;

bool isAscii(std::string_view text) {
    // Without the cast, a byte such as 0xE9 would be negative where char is signed and would pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

} // namespace

LineFile::~LineFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

LineFile::OpenResult LineFile::open(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // Append mode creates the file but leaves its content alone if it has appeared since the
        // check.
        std::FILE* created = std::fopen(path.c_str(), "ab");
        if (created == nullptr) {
            m_errno = errno;
            return OpenResult::CreateFailed;
        }
        std::fclose(created);
    }
    m_file = std::fopen(path.c_str(), "rb");
    // On Linux a directory can be opened for reading and fails only at the first read, so it is
    // turned away here.
    if (m_file == nullptr || std::filesystem::is_directory(path, error)) {
        m_errno = m_file == nullptr ? errno : EISDIR;
        return OpenResult::OpenFailed;
    }
    // Must come before the scan: fill reads as many bytes as the buffer holds, and an empty buffer
    // would look like the end of the file.
    m_buffer.resize(ChunkSize);
    if (!scanIsUtf8()) {
        chooseDecoder();
    }
    rewind();
    return OpenResult::Ok;
}

// One decision for the whole file, from the declaration near its start.
void LineFile::chooseDecoder() {
    std::string start(DeclarationWindow, '\0');
    std::fseek(m_file, 0, SEEK_SET);
    start.resize(std::fread(start.data(), 1, start.size(), m_file));
    if (const auto declared = declaredCharset(start)) {
        m_decoder = TextDecoder::forCharset(*declared);
    }
    if (!m_decoder) {
        m_decoder = TextDecoder::forCharset("windows-1252");
    }
}

// A line ending is ASCII, so no multi-byte character spans two lines: lines can be judged one by one.
bool LineFile::scanIsUtf8() {
    std::string line;
    bool tooLong = false;
    while (nextRaw(line, tooLong)) {
        if (!tooLong && !isAscii(line) && !shell::isValidUtf8(line)) {
            return false;
        }
    }
    // A scan that reaches the end has counted every byte; one that stops early leaves the size at
    // 0 for rewind to find out.
    m_size = m_consumed;
    return true;
}

void LineFile::rewind() {
    if (m_size == 0) {
        std::fseek(m_file, 0, SEEK_END);
        m_size = static_cast<std::uint64_t>(std::max(0L, std::ftell(m_file)));
    }
    std::fseek(m_file, 0, SEEK_SET);
    // Drops what the scan left in the buffer, so that the next read starts at the first byte.
    m_pos = m_end = 0;
    m_consumed = 0;
    m_atStart = true;
    m_lineNumber = 0;
}

bool LineFile::fill() {
    m_pos = 0;
    m_end = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    return m_end > 0;
}

// A line beyond the limit is read to its end without being kept.
bool LineFile::nextRaw(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    bool any = false;
    while (true) {
        if (m_pos == m_end && !fill()) {
            // A last line without an ending still counts as a line, while an ending at the very
            // end adds no empty one: "a\nb" gives two lines, "a\n" one.
            return any;
        }
        any = true;
        const char* begin = m_buffer.data() + m_pos;
        const char* end = m_buffer.data() + m_end;
        const char* stop = std::find_if(begin, end, [](char ch) { return ch == '\n' || ch == '\r'; });
        const auto length = static_cast<std::size_t>(stop - begin);
        if (!tooLong && line.size() + length > m_lineLimit) {
            tooLong = true;
            // Swapping gives the memory back, which clear() would keep.
            std::string().swap(line);
        }
        if (!tooLong) {
            line.append(begin, stop);
        }
        m_consumed += static_cast<std::uint64_t>(stop - begin);
        m_pos += static_cast<std::size_t>(stop - begin);
        if (stop == end) {
            continue;
        }
        // Copied because the fill below may overwrite the buffer that stop points into.
        const char ending = *stop;
        ++m_pos;
        ++m_consumed;
        // The LF of a CRLF may be the first byte of the next chunk; unless it is looked for there,
        // it would count as an extra empty line.
        if (ending == '\r' && (m_pos < m_end || fill()) && m_buffer[m_pos] == '\n') {
            ++m_pos;
            ++m_consumed;
        }
        return true;
    }
}

bool LineFile::next(std::string& line) {
    bool tooLong = false;
    while (true) {
        if (!nextRaw(line, tooLong)) {
            return false;
        }
        ++m_lineNumber;
        if (!tooLong) {
            break;
        }
        // Once a long first line is passed over, the line after it is not the start of the file
        // and is not searched for a byte-order mark.
        m_atStart = false;
        m_longLines.push_back(m_lineNumber);
    }
    if (m_atStart) {
        m_atStart = false;
        if (!m_decoder && line.starts_with(ByteOrderMark)) {
            line.erase(0, ByteOrderMark.size());
        }
    }
    if (m_decoder && !isAscii(line)) {
        line = m_decoder->toUtf8(line);
    }
    return true;
}

} // namespace qv::import
