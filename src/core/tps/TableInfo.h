#pragma once

#include "tps/Bytes.h"
#include "tps/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tps {

// Field type codes as the file stores them.
enum class FieldType : std::uint8_t {
    Byte = 0x01,
    Short = 0x02,
    UShort = 0x03,
    Date = 0x04,
    Time = 0x05,
    Long = 0x06,
    ULong = 0x07,
    SReal = 0x08,
    Real = 0x09,
    Decimal = 0x0A,
    String = 0x12,
    CString = 0x13,
    PString = 0x14,
    Group = 0x16
};

// "LONG", "STRING", …; "TYPE 0x0B" for a code the reader does not know.
std::string typeName(std::uint8_t typeCode);

struct FieldInfo {
    std::uint8_t typeCode = 0;
    std::string name;         // "PREFIX:NAME" as declared
    std::uint16_t offset = 0; // in the row image; for a member of an array of groups, in its first element
    std::uint16_t elements = 1;
    std::uint16_t length = 0; // of all elements together
    std::uint16_t flags = 0;
    std::uint16_t number = 0;
    std::uint8_t places = 0;        // DECIMAL: digits after the point
    std::uint16_t stringLength = 0; // STRING, CSTRING, PSTRING: bytes per element
    std::string picture;
    int parent = -1;          // the group this field belongs to (an index into the table's fields), or -1
    std::vector<int> members; // of a group: its direct members

    FieldType type() const { return static_cast<FieldType>(typeCode); }
    std::size_t elementSize() const { return length / elements; }
};

struct MemoInfo {
    std::string name;
    std::string externalFile;
    std::uint16_t length = 0; // the declared maximum; 0 for a BLOB
    std::uint16_t flags = 0;
    bool isBlob() const { return (flags & 0x04) != 0; }
};

struct KeyComponent {
    std::uint16_t field = 0; // the field's number
    std::uint16_t flags = 0;
    bool descending() const { return (flags & 0x01) != 0; }
};

struct KeyInfo {
    std::string name;
    std::string externalFile;
    std::uint8_t flags = 0;
    std::vector<KeyComponent> components;
    bool duplicates() const { return (flags & 0x01) != 0; }
    bool excludesEmpty() const { return (flags & 0x02) != 0; }
    bool ignoresCase() const { return (flags & 0x04) != 0; }
    bool primary() const { return (flags & 0x10) != 0; }
};

struct TableInfo {
    std::uint32_t number = 0;
    std::string name; // the table's name in the file, else the fields' prefix, else its number
    std::uint16_t driverVersion = 0;
    std::uint16_t recordLength = 0;
    std::vector<FieldInfo> fields; // in the file's order, group members after their group
    std::vector<MemoInfo> memos;   // a memo's position here is its memo number
    std::vector<KeyInfo> keys;
    std::size_t recordCount = 0;

    // The fields that belong to no group, in order.
    std::vector<int> topLevelFields() const;
    // The field whose name is `name` with or without its prefix, letter case ignored; -1 if none.
    int findField(std::string_view name) const;
    int findMemo(std::string_view name) const;
};

// Reads a table definition assembled from its pieces. `where` names the table in errors.
Result<TableInfo> parseTableDefinition(ByteSpan blob, const std::string& where);

// `name` without the "PREFIX:" part.
std::string_view withoutPrefix(std::string_view name);

} // namespace qv::tps
