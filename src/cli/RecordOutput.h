#pragma once

#include "store/Records.h"

#include <ostream>
#include <vector>

namespace qv::cli {

enum class OutputFormat { Tsv, Csv, Json };

// Writes locations as a table (a header line, then one line per location) or as one JSON array.
class LocationWriter final {
public:
    LocationWriter(std::ostream& out, OutputFormat format);
    void begin();
    void write(const store::LocationsRecord& record);
    void end();

private:
    std::ostream& m_out;
    OutputFormat m_format;
    bool m_first = true;
};

std::string jsonString(std::string_view text);
std::string csvField(std::string_view text);
std::string tsvField(std::string_view text);

} // namespace qv::cli
