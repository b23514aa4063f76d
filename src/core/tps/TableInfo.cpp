/*
 * Turns the bytes of a table definition into a TableInfo and looks up fields and memos by name.
 * parseTableDefinition reads the header counts, then the fields, memos and keys, through one
 * DefinitionCursor whose first failure stops the loops and becomes the error text. Each field is
 * checked as soon as it is read, and groups are assigned last, when every field has passed. The
 * table's number, name and record count are not read here, so the caller has to set them.
 */
#include "tps/TableInfo.h"

#include "tps/CodePage.h"

#include <cctype>
#include <cstdio>

namespace qv::tps {
namespace {

// Reads the parts of a definition in order; the first failure sticks and names what was read.
class DefinitionCursor final {
public:
    DefinitionCursor(ByteSpan blob)
        : m_blob(blob) {}

    bool failed() const { return !m_failure.empty(); }
    const std::string& failure() const { return m_failure; }
    bool atEnd() const { return m_position == m_blob.size(); }
    std::size_t left() const { return m_blob.size() - m_position; }

    // After a failure the readers return 0 or an empty string and leave the position alone, so a
    // caller may read several parts in a row and test failed() once.
    std::uint8_t u8(const char* what) {
        if (!need(1, what)) {
            return 0;
        }
        return m_blob[m_position++];
    }
    std::uint16_t u16(const char* what) {
        if (!need(2, what)) {
            return 0;
        }
        const auto value = le16(m_blob.data() + m_position);
        m_position += 2;
        return value;
    }
    // Takes the bytes up to the next zero byte and steps over that byte. Without a zero byte
    // before the end the text counts as cut off, so nothing is returned.
    std::string text(const char* what) {
        if (failed()) {
            return {};
        }
        const std::size_t start = m_position;
        while (m_position < m_blob.size() && m_blob[m_position] != 0) {
            ++m_position;
        }
        if (m_position == m_blob.size()) {
            fail(std::string("the definition ends inside ") + what);
            return {};
        }
        const std::string_view bytes(reinterpret_cast<const char*>(m_blob.data()) + start,
                                     m_position - start);
        ++m_position;
        return decodeText(bytes);
    }
    void fail(std::string what) {
        if (m_failure.empty()) {
            m_failure = std::move(what);
        }
    }

private:
    bool need(std::size_t count, const char* what) {
        if (failed()) {
            return false;
        }
        if (left() < count) {
            fail(std::string("the definition ends inside ") + what);
            return false;
        }
        return true;
    }

    ByteSpan m_blob;
    std::size_t m_position = 0;
    std::string m_failure;
};

bool isText(FieldType type) {
    return type == FieldType::String || type == FieldType::CString || type == FieldType::PString;
}

// The element size a type demands; 0 where any size will do.
std::size_t fixedSize(FieldType type) {
    switch (type) {
    case FieldType::Byte:
        return 1;
    case FieldType::Short:
    case FieldType::UShort:
        return 2;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Long:
    case FieldType::ULong:
    case FieldType::SReal:
        return 4;
    case FieldType::Real:
        return 8;
    default:
        return 0;
    }
}

// Reads in the order of the file, since the cursor only moves forward. The last parts depend on
// the type: a decimal has two more bytes, a text has a length and a picture, and other types end
// after the number. If a read fails, elements may be 0, so elementSize() must not be called before
// failed() has been tested.
FieldInfo readField(DefinitionCursor& cursor) {
    FieldInfo field;
    field.typeCode = cursor.u8("a field's type");
    field.offset = cursor.u16("a field's offset");
    field.name = cursor.text("a field's name");
    field.elements = cursor.u16("a field's element count");
    field.length = cursor.u16("a field's length");
    field.flags = cursor.u16("a field's flags");
    field.number = cursor.u16("a field's number");
    if (field.type() == FieldType::Decimal) {
        field.places = cursor.u8("a decimal field's places");
        (void)cursor.u8("a decimal field's size"); // the size per element comes from the length
    } else if (isText(field.type())) {
        field.stringLength = cursor.u16("a text field's length");
        field.picture = cursor.text("a text field's picture");
        // An empty picture is followed by one more byte, which has to be skipped for the next
        // field to begin at the right place.
        if (field.picture.empty()) {
            (void)cursor.u8("a text field's picture");
        }
    }
    return field;
}

// Returns what is wrong with the field, or an empty string. index counts from 0 as the stored
// number does, while the text names the field from 1.
std::string checkField(const FieldInfo& field, std::size_t index, std::uint16_t recordLength) {
    const std::string which = "field " + std::to_string(index + 1) + " (" + field.name + ")";
    if (field.number != index) {
        return which + " has the number " + std::to_string(field.number);
    }
    // The zero test comes first because the remainder here and elementSize() further down divide
    // by elements. 3 elements in 12 bytes pass with 4 bytes each; 3 in 10 do not.
    if (field.elements == 0 || field.length < field.elements || field.length % field.elements != 0) {
        return which + " has " + std::to_string(field.elements) + " elements in " +
               std::to_string(field.length) + " bytes";
    }
    if (static_cast<std::size_t>(field.offset) + field.length > recordLength) {
        return which + " lies beyond the end of the record";
    }
    const std::size_t size = fixedSize(field.type());
    if (size != 0 && field.elementSize() != size) {
        return which + " is a " + typeName(field.typeCode) + " of " + std::to_string(field.elementSize()) +
               " bytes";
    }
    if (field.type() == FieldType::Decimal && (field.elementSize() == 0 || field.elementSize() > 16)) {
        return which + " is a DECIMAL of " + std::to_string(field.elementSize()) + " bytes";
    }
    if (isText(field.type()) && field.stringLength != field.elementSize()) {
        return which + " declares " + std::to_string(field.stringLength) + " characters in " +
               std::to_string(field.elementSize()) + " bytes";
    }
    if (field.type() == FieldType::PString && field.elementSize() == 0) {
        return which + " is a PSTRING without room for its length";
    }
    return {};
}

constexpr std::size_t MaximumGroupDepth = 32;

// A member belongs to the nearest enclosing group whose first element holds it. False when groups
// nest deeper than anybody declares them.
bool assignGroups(std::vector<FieldInfo>& fields) {
    // A stack of indices of the groups that may still hold the next field, innermost last. It
    // relies on the file's order, in which a group comes before its members.
    std::vector<int> open;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto& field = fields[i];
        while (!open.empty()) {
            const auto& group = fields[static_cast<std::size_t>(open.back())];
            // Only the first element counts: a group at offset 10 with 2 elements in 40 bytes ends
            // at 30, so a field at 26 of 4 bytes is a member and one at 30 closes the group.
            const std::size_t end = group.offset + group.elementSize();
            if (field.offset >= group.offset && field.offset + field.length <= end) {
                break;
            }
            open.pop_back();
        }
        if (!open.empty()) {
            field.parent = open.back();
            fields[static_cast<std::size_t>(open.back())].members.push_back(static_cast<int>(i));
        }
        if (field.type() == FieldType::Group) {
            open.push_back(static_cast<int>(i));
        }
        // 32 open groups are allowed; the group that would be the 33rd makes the definition fail.
        if (open.size() > MaximumGroupDepth) {
            return false;
        }
    }
    return true;
}

std::string readExternalName(DefinitionCursor& cursor, const char* what) {
    std::string name = cursor.text(what);
    // An empty name must be followed by the byte 0x01. If the name itself could not be read, u8
    // returns 0 and fail is called again, but the cursor keeps the first message.
    if (name.empty() && cursor.u8(what) != 0x01) {
        cursor.fail(std::string("the marker after ") + what + " is missing");
    }
    return name;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char above 0x7F
        // may have, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool nameMatches(std::string_view declared, std::string_view wanted) {
    // Only the declared name loses its prefix: CUS:NAME is found as CUS:NAME or NAME, but not as
    // ORD:NAME.
    return equalsIgnoringCase(declared, wanted) || equalsIgnoringCase(withoutPrefix(declared), wanted);
}

} // namespace

std::string typeName(std::uint8_t typeCode) {
    switch (static_cast<FieldType>(typeCode)) {
    case FieldType::Byte:
        return "BYTE";
    case FieldType::Short:
        return "SHORT";
    case FieldType::UShort:
        return "USHORT";
    case FieldType::Date:
        return "DATE";
    case FieldType::Time:
        return "TIME";
    case FieldType::Long:
        return "LONG";
    case FieldType::ULong:
        return "ULONG";
    case FieldType::SReal:
        return "SREAL";
    case FieldType::Real:
        return "REAL";
    case FieldType::Decimal:
        return "DECIMAL";
    case FieldType::String:
        return "STRING";
    case FieldType::CString:
        return "CSTRING";
    case FieldType::PString:
        return "PSTRING";
    case FieldType::Group:
        return "GROUP";
    }
    char text[16];
    std::snprintf(text, sizeof text, "TYPE 0x%02X", typeCode);
    return text;
}

std::string_view withoutPrefix(std::string_view name) {
    const auto colon = name.find(':');
    // Cuts at the first colon, so A:B:C gives B:C. The result points into the characters of name
    // and is valid only as long as they are.
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::vector<int> TableInfo::topLevelFields() const {
    std::vector<int> indices;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].parent < 0) {
            indices.push_back(static_cast<int>(i));
        }
    }
    return indices;
}

int TableInfo::findField(std::string_view wanted) const {
    // The first match in the file's order wins, so when two prefixes share a name the earlier
    // field is found.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (nameMatches(fields[i].name, wanted)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TableInfo::findMemo(std::string_view wanted) const {
    for (std::size_t i = 0; i < memos.size(); ++i) {
        if (nameMatches(memos[i].name, wanted)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Result<TableInfo> parseTableDefinition(ByteSpan blob, const std::string& where) {
    DefinitionCursor cursor(blob);
    TableInfo table;
    table.driverVersion = cursor.u16("the definition header");
    table.recordLength = cursor.u16("the definition header");
    const std::uint16_t fieldCount = cursor.u16("the definition header");
    const std::uint16_t memoCount = cursor.u16("the definition header");
    const std::uint16_t keyCount = cursor.u16("the definition header");
    // A count may promise more than the bytes hold; the test of failed() ends the loop at the
    // first read past the end.
    for (std::size_t i = 0; i < fieldCount && !cursor.failed(); ++i) {
        table.fields.push_back(readField(cursor));
        if (!cursor.failed()) {
            if (auto problem = checkField(table.fields.back(), i, table.recordLength); !problem.empty()) {
                cursor.fail(std::move(problem));
            }
        }
    }
    for (std::size_t i = 0; i < memoCount && !cursor.failed(); ++i) {
        MemoInfo memo;
        memo.externalFile = readExternalName(cursor, "a memo's file name");
        memo.name = cursor.text("a memo's name");
        memo.length = cursor.u16("a memo's length");
        memo.flags = cursor.u16("a memo's flags");
        table.memos.push_back(std::move(memo));
    }
    for (std::size_t i = 0; i < keyCount && !cursor.failed(); ++i) {
        KeyInfo key;
        key.externalFile = readExternalName(cursor, "a key's file name");
        key.name = cursor.text("a key's name");
        key.flags = cursor.u8("a key's flags");
        const std::uint16_t components = cursor.u16("a key's component count");
        for (std::size_t c = 0; c < components && !cursor.failed(); ++c) {
            KeyComponent component;
            component.field = cursor.u16("a key component");
            component.flags = cursor.u16("a key component");
            // Keys refer to fields by number, and checkField has made each number equal to its
            // index, so this bound lets component.field index the fields directly.
            if (!cursor.failed() && component.field >= fieldCount) {
                cursor.fail("key " + key.name + " refers to field number " + std::to_string(component.field));
            }
            key.components.push_back(component);
        }
        table.keys.push_back(std::move(key));
    }
    // Left-over bytes fail the definition, since a wrong count could otherwise go unnoticed.
    if (!cursor.failed() && !cursor.atEnd()) {
        cursor.fail(std::to_string(cursor.left()) + " bytes follow the last key of the definition");
    }
    // Needs checked fields, as elementSize() divides by elements.
    if (!cursor.failed() && !assignGroups(table.fields)) {
        cursor.fail("its groups nest more than " + std::to_string(MaximumGroupDepth) + " deep");
    }
    if (cursor.failed()) {
        return ReadError{ReadError::Kind::Damaged, where + ": " + cursor.failure()};
    }
    return table;
}

} // namespace qv::tps
