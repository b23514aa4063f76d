#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// Writes data files of the older record-store format for test fixtures: tables with their
// definitions, rows and memos, laid out in leaf pages under a tree of interior pages, optionally
// compressed and encrypted under an owner password. It shares no code with the reader but the
// owner transform, which the real encrypted samples check.

enum TpsType : std::uint8_t {
    TpsByte = 0x01,
    TpsShort = 0x02,
    TpsDate = 0x04,
    TpsTime = 0x05,
    TpsLong = 0x06,
    TpsReal = 0x09,
    TpsDecimal = 0x0A,
    TpsString = 0x12,
    TpsCString = 0x13,
    TpsPString = 0x14,
    TpsGroup = 0x16
};

struct TpsFieldLayout {
    std::uint8_t type = TpsString;
    std::string name;
    std::uint16_t offset = 0;
    std::uint16_t length = 0; // of all elements
    std::uint16_t elements = 1;
    std::uint8_t places = 0;
    std::string picture;
};

struct TpsMemoLayout {
    std::string name;
    bool blob = false;
    std::uint16_t length = 0;
};

struct TpsKeyLayout {
    std::string name;
    std::uint8_t flags = 0;
    std::vector<std::uint16_t> fields;
};

struct TpsTableLayout {
    std::uint32_t number = 1;
    std::string name = "UNNAMED";
    std::uint16_t recordLength = 0;
    std::vector<TpsFieldLayout> fields;
    std::vector<TpsMemoLayout> memos;
    std::vector<TpsKeyLayout> keys;
};

struct TpsRowValues {
    std::uint32_t record = 0;
    std::string image;              // exactly the table's record length
    std::vector<std::string> memos; // one per memo (fewer is fine); a BLOB's bytes without their size
};

struct TpsWriteOptions {
    std::size_t pageBytes = 1500; // entry bytes per leaf page before the next page starts
    std::size_t fanout = 8;       // children per interior page
    bool compress = true;
    bool sharePrefixes = true;
    std::size_t memoPiece = 256;
    std::size_t definitionPiece = 512;
    bool reverseDefinitionPieces = false; // their numbers, not their order: the tree sorts them anyway
    std::string owner;                    // encrypts the file when not empty
};

// Builds the row image of a record field by field.
class TpsRowImage final {
public:
    explicit TpsRowImage(std::size_t length)
        : m_bytes(length, '\0') {}
    TpsRowImage& text(std::uint16_t offset, std::uint16_t length, std::string_view value); // blank-padded
    TpsRowImage& cstring(std::uint16_t offset, std::string_view value);
    TpsRowImage& pstring(std::uint16_t offset, std::string_view value);
    TpsRowImage& integer(std::uint16_t offset, std::size_t size, std::int64_t value);
    TpsRowImage& decimal(std::uint16_t offset, std::size_t size, std::int64_t scaled);
    TpsRowImage& raw(std::uint16_t offset, std::string_view bytes);
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

class TpsWriter final {
public:
    void addTable(TpsTableLayout table);
    void addRow(std::uint32_t table, TpsRowValues row);
    // Any entry, for files with parts the reader should refuse or pass over.
    void addEntry(std::string key, std::string data);
    // Leaves the definition piece `sequence` of a table out.
    void dropDefinitionPiece(std::uint32_t table, std::uint16_t sequence);

    std::vector<std::uint8_t> build(const TpsWriteOptions& options = {}) const;
    void write(const std::filesystem::path& path, const TpsWriteOptions& options = {}) const;

private:
    struct Table {
        TpsTableLayout layout;
        std::vector<TpsRowValues> rows;
        std::vector<std::uint16_t> droppedPieces;
    };
    std::map<std::uint32_t, Table> m_tables;
    std::vector<std::pair<std::string, std::string>> m_extra;
};

// The run-length coding of page bodies (for the writer, and to test the reader's expansion).
std::string tpsCompress(std::string_view body);

} // namespace qv::test
