#pragma once

#include "import/FormatReader.h"
#include "import/LocationSink.h"
#include "import/TextEncoding.h"
#include "shell/Text.h"
#include "store/Records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace qv::fuzz {

// Stops the run as a finding when a condition the import relies on does not hold.
inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Text as every record field must hold it: valid UTF-8 without NUL characters.
inline void requireStorable(std::string_view text) {
    require(shell::isValidUtf8(text));
    require(text.find('\0') == std::string_view::npos);
}

// Takes the locations a reader finds as the import run does, and checks what it is handed.
class CheckingSink final : public qv::import::LocationSink {
public:
    qv::import::AddResult addLocation(store::LocationsRecord& record) override {
        requireStorable(record.Location);
        requireStorable(record.Description);
        requireStorable(record.SiteInfo);
        if (record.Location.str().starts_with('#')) {
            return qv::import::AddResult::EndOfLine;
        }
        // Every third location counts as a duplicate, so that the paths without a last one run too.
        if (++m_count % 3 == 0) {
            m_lastAdded.reset();
            return qv::import::AddResult::NotAdded;
        }
        m_lastAdded = record;
        return qv::import::AddResult::Added;
    }
    bool hasLastAdded() const override { return m_lastAdded.has_value(); }
    void describeLastAdded(std::string_view siteInfo) override {
        require(m_lastAdded.has_value());
        m_lastAdded->SiteInfo = siteInfo;
        requireStorable(m_lastAdded->SiteInfo);
    }
    void forgetLastAdded() override { m_lastAdded.reset(); }

private:
    std::optional<store::LocationsRecord> m_lastAdded;
    long m_count = 0;
};

// Hands the input to `reader` line by line as the import's line file does: UTF-8 when the whole
// input is valid UTF-8 (a leading byte-order mark dropped), else in the character set its first
// 64 KB declare, or Windows-1252; lines end at LF, CRLF or CR.
inline void readLines(const std::uint8_t* data, std::size_t size, qv::import::FormatReader& reader) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<qv::import::TextDecoder> decoder;
    if (!shell::isValidUtf8(text)) {
        if (const auto declared = qv::import::declaredCharset(std::string_view(text).substr(0, 64 << 10))) {
            decoder = qv::import::TextDecoder::forCharset(*declared);
        }
        if (!decoder) {
            decoder = qv::import::TextDecoder::forCharset("windows-1252");
        }
    } else if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const auto line = std::string_view(text).substr(start, end - start);
        reader.readLine(decoder ? decoder->toUtf8(line) : std::string(line));
        start = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
    }
    reader.finish();
}

} // namespace qv::fuzz
