#pragma once

#include "import/FormatReader.h"
#include "import/LocationSink.h"

#include <string_view>

namespace qv::import {

// Addresses anywhere in free text: those that start with a scheme marker ("http://", "https://",
// "ftp://", "telnet://", "news://", "gopher://") and the quoted values of "a href". The text after an
// address becomes its description and site information.
class TextReader final : public FormatReader {
public:
    explicit TextReader(LocationSink& sink);
    void readLine(std::string_view line) override;

    // Where an address that starts at the beginning of `text` ends: before the first blank, comma,
    // "<", ">", double quote or control character.
    static std::size_t addressEnd(std::string_view text);

private:
    LocationSink& m_sink;
};

} // namespace qv::import
