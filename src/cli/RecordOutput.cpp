#include "cli/RecordOutput.h"

#include "shell/Dates.h"

#include <array>
#include <cstdio>
#include <string>

namespace qv::cli {
namespace {

struct Value {
    enum Kind { Text, Number, Date } kind;
    std::string text;
    long number = 0;
};

const std::array<const char*, 17> fieldNames = {
    "Location",      "Description", "Category", "Rating",           "Keyword",  "LastVisit",
    "LastValidated", "Validated",   "MovedTo",  "Comments",         "UserName", "Password",
    "Custom1",       "Custom2",     "Custom3",  "OriginalFilename", "SiteInfo"};

std::array<Value, 17> valuesOf(const store::LocationsRecord& r) {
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
             {Value::Text, r.SiteInfo.str()}}};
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

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = "\"";
    for (const char ch : text) {
        out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    }
    return out + "\"";
}

std::string tsvField(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

LocationWriter::LocationWriter(std::ostream& out, OutputFormat format, std::string leadingHeader)
    : m_out(out)
    , m_format(format)
    , m_leadingHeader(std::move(leadingHeader)) {}

void LocationWriter::begin() {
    if (m_format == OutputFormat::Json) {
        m_out << '[';
        return;
    }
    const char separator = m_format == OutputFormat::Tsv ? '\t' : ',';
    if (!m_leadingHeader.empty()) {
        m_out << m_leadingHeader << separator;
    }
    for (std::size_t i = 0; i < fieldNames.size(); ++i) {
        m_out << (i ? std::string(1, separator) : std::string()) << fieldNames[i];
    }
    m_out << '\n';
}

void LocationWriter::write(const store::LocationsRecord& record, std::string_view leading) {
    const auto values = valuesOf(record);
    if (m_format == OutputFormat::Json) {
        m_out << (m_first ? "\n{" : ",\n{");
        for (std::size_t i = 0; i < values.size(); ++i) {
            m_out << (i ? "," : "") << jsonString(fieldNames[i]) << ':';
            const auto& value = values[i];
            if (value.kind == Value::Text) {
                m_out << jsonString(value.text);
            } else if (value.kind == Value::Date && value.number == 0) {
                m_out << "null";
            } else if (value.kind == Value::Date) {
                m_out << jsonString(plainText(value));
            } else {
                m_out << value.number;
            }
        }
        m_out << '}';
    } else {
        if (!m_leadingHeader.empty()) {
            const bool tsv = m_format == OutputFormat::Tsv;
            m_out << (tsv ? tsvField(leading) : csvField(leading)) << (tsv ? '\t' : ',');
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto text = plainText(values[i]);
            if (m_format == OutputFormat::Tsv) {
                m_out << (i ? "\t" : "") << tsvField(text);
            } else {
                m_out << (i ? "," : "") << csvField(text);
            }
        }
        m_out << '\n';
    }
    m_first = false;
}

void LocationWriter::end() {
    if (m_format == OutputFormat::Json) {
        m_out << (m_first ? "]\n" : "\n]\n");
    }
}

} // namespace qv::cli
