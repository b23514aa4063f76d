#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

// The JSON and delimited-text output of the commands that print records (qv list, qv tps): how a
// text is quoted in each, a JSON writer that puts the commas, and a writer of delimited rows.

std::string jsonString(std::string_view text);
// A CSV field, quoted (with doubled quotes) only when it holds a comma, a quote or a line break.
std::string csvField(std::string_view text);
// A TSV field, with tabs, line breaks and backslashes as backslash escapes.
std::string tsvField(std::string_view text);

// Writes one JSON value a piece at a time: the commas between the members of an object or the
// elements of an array come by themselves.
class JsonWriter final {
public:
    explicit JsonWriter(std::ostream& out)
        : m_out(out) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    // `onLines`: every element on a line of its own ("[\n{…},\n{…}\n]"), as a list of records.
    JsonWriter& beginArray(bool onLines = false);
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& string(std::string_view text);
    JsonWriter& number(std::int64_t value);
    // A number already written as JSON number text.
    JsonWriter& numberText(std::string_view text);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

private:
    struct Level {
        bool first = true;
        bool onLines = false;
    };
    void beforeValue();

    std::ostream& m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

// Writes rows of fields, separated by commas (CSV) or tabs (TSV), one row a line.
class DelimitedRowWriter final {
public:
    enum class Format { Csv, Tsv };

    DelimitedRowWriter(std::ostream& out, Format format)
        : m_out(out)
        , m_format(format) {}

    DelimitedRowWriter& field(std::string_view text);
    void endRow();

private:
    std::ostream& m_out;
    Format m_format;
    bool m_first = true;
};

} // namespace qv::cli
