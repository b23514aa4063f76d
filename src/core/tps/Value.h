#pragma once

#include "tps/TableInfo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tps {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct Time {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};

// One field's value, decoded from the row image.
struct Value {
    enum class Kind : std::uint8_t {
        Null,    // a DATE of all zeros: no date
        Integer, // BYTE, SHORT, USHORT, LONG, ULONG
        Real,    // SREAL, REAL
        Decimal, // DECIMAL, kept exact as text: "-12.34"
        Date,
        Time,
        Text,  // STRING, CSTRING, PSTRING: the bytes as stored (a STRING keeps its padding)
        Bytes, // a field of a type the reader does not know
        Array, // the elements of a dimensioned field
        Group  // the members of a group, in order
    };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes; // Decimal, Text, Bytes
    Date date;
    Time time;
    std::vector<Value> items; // Array, Group

    // Text as UTF-8 (see decodeText); a STRING without its trailing blanks.
    std::string text() const;
};

// Decodes field `index` of `table` from `row` (the whole row image). `shift` moves the field into
// a later element of the arrays of groups it belongs to. False, with `what` set, for a value the
// type cannot hold (a DECIMAL digit above 9, a PSTRING longer than its field).
bool decodeField(const TableInfo& table, std::size_t index, std::string_view row, std::size_t shift,
                 Value& value, std::string& what);

// The value as a whole number: integers as they are, a DECIMAL or REAL without its fraction, text
// that is a number; 0 for anything else.
std::int64_t wholeNumber(const Value& value);

// The value as printed: numbers, "2016-02-09", "11:07:13.42", text as UTF-8.
std::string displayText(const Value& value);

} // namespace qv::tps
