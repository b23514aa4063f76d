#pragma once

#include "cli/StructuredOutput.h"
#include "store/Records.h"

#include <ostream>
#include <string>
#include <string_view>

namespace qv::cli {

enum class OutputFormat { Tsv, Csv, Json };

// Writes locations as a table (a header line, then one line per location) or as one JSON array. A
// table may lead each line with a column of its own (`leadingHeader` names it).
class LocationWriter final {
public:
    LocationWriter(std::ostream& out, OutputFormat format, std::string leadingHeader = {});
    void begin();
    void write(const store::LocationsRecord& record, std::string_view leading = {});
    void end();

private:
    std::ostream& m_out;
    OutputFormat m_format;
    JsonWriter m_json;
    DelimitedRowWriter m_rows;
    std::string m_leadingHeader;
};

} // namespace qv::cli
