#pragma once

#include "cli/StructuredOutput.h"
#include "store/Records.h"

#include <ostream>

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
    JsonWriter m_json;
    DelimitedRowWriter m_rows;
};

} // namespace qv::cli
