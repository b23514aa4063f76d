#include "cli/StructuredOutput.h"

#include <cstdio>

namespace qv::cli {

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

void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty()) {
        return;
    }
    auto& level = m_levels.back();
    if (!level.first) {
        m_out << ',';
    }
    if (level.onLines) {
        m_out << '\n';
    }
    level.first = false;
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    m_out << '{';
    m_levels.push_back({});
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    m_levels.pop_back();
    m_out << '}';
    return *this;
}

JsonWriter& JsonWriter::beginArray(bool onLines) {
    beforeValue();
    m_out << '[';
    m_levels.push_back({true, onLines});
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    if (m_levels.back().onLines && !m_levels.back().first) {
        m_out << '\n';
    }
    m_levels.pop_back();
    m_out << ']';
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    m_out << jsonString(name) << ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    beforeValue();
    m_out << jsonString(text);
    return *this;
}

JsonWriter& JsonWriter::number(std::int64_t value) {
    beforeValue();
    m_out << value;
    return *this;
}

JsonWriter& JsonWriter::numberText(std::string_view text) {
    beforeValue();
    m_out << text;
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    m_out << (value ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    m_out << "null";
    return *this;
}

DelimitedRowWriter& DelimitedRowWriter::field(std::string_view text) {
    if (!m_first) {
        m_out << (m_format == Format::Csv ? ',' : '\t');
    }
    m_first = false;
    m_out << (m_format == Format::Csv ? csvField(text) : tsvField(text));
    return *this;
}

void DelimitedRowWriter::endRow() {
    m_out << '\n';
    m_first = true;
}

} // namespace qv::cli
