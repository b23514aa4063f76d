#pragma once

#include "export/ExportOutput.h"
#include "export/ExportSettings.h"
#include "export/SiteListWriter.h"

#include <string>

namespace qv::exporting {

// "ASCII" (fixed-width columns) and "Comma-Delimited" (fields in double quotes, written as they
// stand, as the comma-delimited import reads them back): one line per location, no head, no closing.
class TextSiteListWriter final : public SiteListWriter {
public:
    static constexpr std::size_t CategoryWidth = 50;
    static constexpr std::size_t LocationWidth = 255;
    static constexpr std::size_t DescriptionWidth = 255;
    static constexpr std::size_t SiteInfoWidth = 1000;

    TextSiteListWriter(ExportOutput& output, const ExportSettings& settings, ExportForm form);

    void location(const ExportLocation& location) override;

private:
    void asciiLine(const ExportLocation& location);
    void commaDelimitedLine(const ExportLocation& location);

    ExportOutput& m_out;
    const ExportSettings& m_settings;
    ExportForm m_form;
    std::string m_line;
};

} // namespace qv::exporting
