#include "cli/RecordOutput.h"

#include "shell/Dates.h"

#include <array>
#include <string>

namespace qv::cli {
namespace {

// Only Text uses the text member; Number and Date both keep their value in number, a Date as a day
// number.
struct Value {
    enum Kind { Text, Number, Date } kind;
    std::string text;
    long number = 0;
};

const std::array<const char*, 18> fieldNames = {
    "Location",      "Description", "Category", "Rating",           "Keyword",  "LastVisit",
    "LastValidated", "Validated",   "MovedTo",  "Comments",         "UserName", "Password",
    "Custom1",       "Custom2",     "Custom3",  "OriginalFilename", "SiteInfo", "LastError"};

std::array<Value, 18> valuesOf(const store::LocationsRecord& r) {
    return {{{Value::Text, r.Location.str()},
             {Value::Text, r.Description.str()},
             {Value::Text, r.Category.str()},
             {Value::Number, {}, r.Rating},
             {Value::Text, r.Keyword.str()},
             {Value::Date, {}, r.LastVisit},
             {Value::Date, {}, r.LastValidated},
             {Value::Number, {}, r.Validated},
             {Value::Text, r.MovedTo.str()},
             {Value::Text, r.Comments.str()},
             {Value::Text, r.UserName.str()},
             {Value::Text, r.Password.str()},
             {Value::Text, r.Custom1.str()},
             {Value::Text, r.Custom2.str()},
             {Value::Text, r.Custom3.str()},
             {Value::Text, r.OriginalFilename.str()},
             {Value::Text, r.SiteInfo.str()},
             {Value::Text, r.LastError.str()}}};
}

std::string plainText(const Value& value) {
    switch (value.kind) {
    case Value::Number:
        return std::to_string(value.number);
    case Value::Date:
        return value.number == 0 ? std::string()
                                 : shell::isoDate(static_cast<shell::DayNumber>(value.number));
    case Value::Text:
        break;
    }
    return value.text;
}

} // namespace

LocationWriter::LocationWriter(std::ostream& out, OutputFormat format, std::string leadingHeader)
    : m_out(out)
    , m_format(format)
    , m_json(out)
    , m_rows(out, format == OutputFormat::Tsv ? DelimitedRowWriter::Format::Tsv
                                              : DelimitedRowWriter::Format::Csv)
    , m_leadingHeader(std::move(leadingHeader)) {}

void LocationWriter::begin() {
    if (m_format == OutputFormat::Json) {
        m_json.beginArray(true);
        return;
    }
    if (!m_leadingHeader.empty()) {
        m_rows.field(m_leadingHeader);
    }
    for (const auto* name : fieldNames) {
        m_rows.field(name);
    }
    m_rows.endRow();
}

void LocationWriter::write(const store::LocationsRecord& record, std::string_view leading) {
    const auto values = valuesOf(record);
    if (m_format != OutputFormat::Json) {
        if (!m_leadingHeader.empty()) {
            m_rows.field(leading);
        }
        for (const auto& value : values) {
            m_rows.field(plainText(value));
        }
        m_rows.endRow();
        return;
    }
    m_json.beginObject();
    for (std::size_t i = 0; i < values.size(); ++i) {
        m_json.key(fieldNames[i]);
        const auto& value = values[i];
        if (value.kind == Value::Text) {
            m_json.string(value.text);
        } else if (value.kind == Value::Date && value.number == 0) {
            m_json.null();
        } else if (value.kind == Value::Date) {
            m_json.string(plainText(value));
        } else {
            m_json.number(value.number);
        }
    }
    m_json.endObject();
}

void LocationWriter::end() {
    if (m_format == OutputFormat::Json) {
        m_json.endArray();
        m_out << '\n';
    }
}

} // namespace qv::cli
