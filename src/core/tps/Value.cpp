/*
 * Turns the raw bytes of a record into Value objects and turns those into whole numbers or
 * printable text. decodeField is the way in: it handles the elements of a dimensioned field and
 * hands each to decodeOne, which either walks a group's members by calling decodeField again or
 * passes a plain field to decodeElement. Failure travels back up as false with a sentence in
 * `what`, and the Value may then be partly filled. wholeNumber and displayText work on the decoded
 * Value alone and need neither the table nor the row.
 */
#include "tps/Value.h"

#include "tps/Bytes.h"
#include "tps/CodePage.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace qv::tps {
namespace {

// Does no bounds check of its own; decodeElement compares position and size with the row's length
// before calling it.
const std::uint8_t* bytesAt(std::string_view row, std::size_t position) {
    return reinterpret_cast<const std::uint8_t*>(row.data()) + position;
}

// The width is a minimum: 7 gives "07", while 123 stays "123".
std::string twoDigits(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

// Packed decimal: the first nibble is the sign (0 positive, 0xF negative), then the digits, most
// significant first, with `places` of them after the point.
bool decodeDecimal(const std::uint8_t* bytes, std::size_t size, int places, std::string& out,
                   std::string& what) {
    // Reads the first byte at once, so size must be at least 1.
    const int sign = bytes[0] >> 4;
    if (sign != 0 && sign != 0xF) {
        what = "a DECIMAL with the sign nibble " + std::to_string(sign);
        return false;
    }
    std::string digits;
    digits.reserve(2 * size);
    // One nibble of the 2 * size is the sign, which leaves 2 * size - 1 digits. Digit i sits in
    // nibble i + 1: even nibbles are the high half of a byte, odd ones the low half. The bytes F0
    // 12 34 give the digits 01234 after the sign.
    for (std::size_t i = 0; i < 2 * size - 1; ++i) {
        const std::size_t nibble = i + 1;
        const int digit = (nibble % 2 == 0) ? bytes[nibble / 2] >> 4 : bytes[nibble / 2] & 0x0F;
        if (digit > 9) {
            what = "a DECIMAL with the digit " + std::to_string(digit);
            return false;
        }
        digits.push_back(static_cast<char>('0' + digit));
    }
    // Guarantees at least one digit before the point, which the substr below relies on. A single
    // digit 5 with places 2 becomes 005 and then prints as 0.05.
    if (digits.size() <= static_cast<std::size_t>(places)) {
        digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    }
    std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(places));
    const std::string fraction = digits.substr(whole.size());
    // Drops leading zeros but keeps a lone 0 before the point: with places 2, 01234 splits into
    // 012 and 34 and ends as 12.34.
    const auto first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    // A negative sign on all-zero digits is dropped, so zero has one spelling whatever its sign
    // nibble.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    out = (sign != 0 && !zero ? "-" : "") + whole + (places > 0 ? "." + fraction : "");
    return true;
}

// Decodes a single element at an absolute position in the row. The size check comes first because
// the cases below read through a bare pointer; those that look at the content can still fail
// afterwards.
bool decodeElement(const FieldInfo& field, std::string_view row, std::size_t position, Value& value,
                   std::string& what) {
    const std::size_t size = field.elementSize();
    if (position + size > row.size()) {
        what = "field " + field.name + " lies beyond the end of the record";
        return false;
    }
    const std::uint8_t* p = bytesAt(row, position);
    // Drops children left from an earlier use, should the caller pass a Value that once held an
    // array or group.
    value.items.clear();
    switch (field.type()) {
    case FieldType::Byte:
        value.kind = Value::Kind::Integer, value.integer = p[0];
        return true;
    case FieldType::Short:
        // The cast to the signed type of the same width restores the sign before widening: FF FF
        // is -1 here and 65535 for UShort.
        value.kind = Value::Kind::Integer, value.integer = static_cast<std::int16_t>(le16(p));
        return true;
    case FieldType::UShort:
        value.kind = Value::Kind::Integer, value.integer = le16(p);
        return true;
    case FieldType::Long:
        value.kind = Value::Kind::Integer, value.integer = static_cast<std::int32_t>(le32(p));
        return true;
    case FieldType::ULong:
        value.kind = Value::Kind::Integer, value.integer = le32(p);
        return true;
    case FieldType::SReal:
        value.kind = Value::Kind::Real, value.real = std::bit_cast<float>(le32(p));
        return true;
    case FieldType::Real:
        value.kind = Value::Kind::Real;
        // Joins two little-endian halves, low half first, into the 64 bits of the double.
        value.real = std::bit_cast<double>(static_cast<std::uint64_t>(le32(p)) |
                                           (static_cast<std::uint64_t>(le32(p + 4)) << 32));
        return true;
    case FieldType::Date:
        // Stored as day, month, then a two-byte year: 09 02 E0 07 is 2016-02-09. Four zero bytes
        // mean no date, and the kind alone tells that apart.
        value.kind = le32(p) == 0 ? Value::Kind::Null : Value::Kind::Date;
        value.date = {le16(p + 2), p[1], p[0]};
        return true;
    case FieldType::Time:
        value.kind = Value::Kind::Time;
        // Stored from the smallest unit up: 2A 0D 07 0B is 11:07:13.42. Unlike a date, all zeros
        // is a real value, midnight.
        value.time = {p[3], p[2], p[1], p[0]};
        return true;
    case FieldType::Decimal:
        value.kind = Value::Kind::Decimal;
        if (!decodeDecimal(p, size, field.places, value.bytes, what)) {
            what += " in field " + field.name;
            return false;
        }
        return true;
    case FieldType::String:
        value.kind = Value::Kind::Text;
        value.bytes.assign(row.substr(position, size));
        return true;
    case FieldType::CString: {
        value.kind = Value::Kind::Text;
        const auto slot = row.substr(position, size);
        // Without a NUL, find returns npos and substr takes the whole slot.
        value.bytes.assign(slot.substr(0, slot.find('\0')));
        return true;
    }
    case FieldType::PString:
        // The first byte is the length, so a field of size 10 holds at most 9 characters. A larger
        // count would take in bytes of whatever follows the field.
        if (p[0] > size - 1) {
            what = "field " + field.name + " says it holds " + std::to_string(p[0]) + " characters in " +
                   std::to_string(size - 1);
            return false;
        }
        value.kind = Value::Kind::Text;
        value.bytes.assign(row.substr(position + 1, p[0]));
        return true;
    case FieldType::Group:
        break;
    }
    // Reached by a type without a case above; decodeOne keeps groups from getting here. The bytes
    // are kept as they are for displayText to show in hex.
    value.kind = Value::Kind::Bytes;
    value.bytes.assign(row.substr(position, size));
    return true;
}

// Decodes one element, be it a plain field or a group. The group's own offset is not added for its
// members: their offsets already count from the start of the row, so just the shift is passed on.
bool decodeOne(const TableInfo& table, std::size_t index, std::string_view row, std::size_t shift,
               Value& value, std::string& what) {
    const auto& field = table.fields[index];
    if (field.type() != FieldType::Group) {
        return decodeElement(field, row, field.offset + shift, value, what);
    }
    value.kind = Value::Kind::Group;
    value.items.resize(field.members.size());
    for (std::size_t m = 0; m < field.members.size(); ++m) {
        if (!decodeField(table, static_cast<std::size_t>(field.members[m]), row, shift, value.items[m],
                         what)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string Value::text() const {
    std::string_view stored = bytes;
    if (kind == Kind::Text) {
        // For a text of blanks only, find_last_not_of gives npos, and adding 1 wraps it to 0,
        // which yields an empty string.
        stored = stored.substr(0, stored.find_last_not_of(' ') + 1);
    }
    return decodeText(stored);
}

bool decodeField(const TableInfo& table, std::size_t index, std::string_view row, std::size_t shift,
                 Value& value, std::string& what) {
    const auto& field = table.fields[index];
    // A field with one element is stored directly in value, without an Array around it.
    if (field.elements == 1) {
        return decodeOne(table, index, row, shift, value, what);
    }
    value.kind = Value::Kind::Array;
    value.items.resize(field.elements);
    for (std::size_t k = 0; k < field.elements; ++k) {
        // Shifts add up through nested arrays. For a group of 6-byte elements with a member at
        // offset 12, element 2 passes a shift of 12 and the member is read at 24.
        if (!decodeOne(table, index, row, shift + k * field.elementSize(), value.items[k], what)) {
            return false;
        }
    }
    return true;
}

std::int64_t wholeNumber(const Value& value) {
    switch (value.kind) {
    case Value::Kind::Integer:
        return value.integer;
    case Value::Kind::Real:
        // Casting a double outside the int64 range is undefined, so such values give 0. NaN fails
        // both comparisons and gives 0 as well.
        return value.real > -9.2e18 && value.real < 9.2e18 ? static_cast<std::int64_t>(value.real) : 0;
    case Value::Kind::Decimal:
    case Value::Kind::Text: {
        const std::string text = value.kind == Value::Kind::Text ? value.text() : value.bytes;
        const auto start = text.find_first_not_of(' ');
        std::int64_t number = 0;
        if (start != std::string::npos) {
            const char* first = text.data() + start;
            // Parsing stops at the first character that is not part of an integer, so "-12.34"
            // gives -12 and "12abc" gives 12. On text without a leading number, or one too large
            // for 64 bits, from_chars leaves number at 0.
            std::from_chars(first, text.data() + text.size(), number);
        }
        return number;
    }
    default:
        return 0;
    }
}

std::string displayText(const Value& value) {
    switch (value.kind) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
        return std::to_string(value.integer);
    case Value::Kind::Real: {
        char text[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, which fits easily in 64 characters. It adds no terminating NUL, hence the end
        // pointer.
        const auto end = std::to_chars(text, text + sizeof text, value.real).ptr;
        return std::string(text, end);
    }
    case Value::Kind::Decimal:
        return value.bytes;
    case Value::Kind::Date:
        return std::to_string(value.date.year) + "-" + twoDigits(value.date.month) + "-" +
               twoDigits(value.date.day);
    case Value::Kind::Time:
        return twoDigits(value.time.hours) + ":" + twoDigits(value.time.minutes) + ":" +
               twoDigits(value.time.seconds) + "." + twoDigits(value.time.hundredths);
    case Value::Kind::Text:
        return value.text();
    case Value::Kind::Bytes: {
        std::string hex;
        for (const char ch : value.bytes) {
            static constexpr char digits[] = "0123456789ABCDEF";
            // The cast keeps bytes from 0x80 up from becoming negative indexes where char is
            // signed.
            hex.push_back(digits[static_cast<unsigned char>(ch) >> 4]);
            hex.push_back(digits[static_cast<unsigned char>(ch) & 0x0F]);
        }
        return hex;
    }
    case Value::Kind::Array:
    case Value::Kind::Group: {
        std::string text = value.kind == Value::Kind::Array ? "[" : "(";
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            // Nested values recurse, so an array of two groups prints like "[(1, 2), (3, 4)]". A
            // Null item leaves its place empty.
            text += (i ? ", " : "") + displayText(value.items[i]);
        }
        return text + (value.kind == Value::Kind::Array ? "]" : ")");
    }
    }
    return {};
}

} // namespace qv::tps
