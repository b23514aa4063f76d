/*
 * Turns each location into one line of text, either in padded columns or in quoted fields.
 * `location` empties the shared line buffer, lets the method for the form append to it, and passes
 * the result to the main file.
 */
#include "export/TextSiteListWriter.h"

#include "shell/Text.h"

namespace qv::exporting {
namespace {

// A field at its full width; a longer value (an address beyond 255 characters) is written whole.
void appendPadded(std::string& line, std::string_view text, std::size_t width) {
    line += text;
    // The padding goes by characters, not bytes, so text with multi-byte characters still lines
    // up: 4 characters in a width of 50 get 46 spaces.
    const auto count = shell::characterCount(text);
    if (count < width) {
        line.append(width - count, ' ');
    }
}

} // namespace

TextSiteListWriter::TextSiteListWriter(ExportOutput& output, const ExportSettings& settings, ExportForm form)
    : m_out(output)
    , m_settings(settings)
    , m_form(form) {}

void TextSiteListWriter::location(const ExportLocation& location) {
    m_line.clear();
    m_form == ExportForm::Ascii ? asciiLine(location) : commaDelimitedLine(location);
    m_out.main(m_line);
}

// The last text column is padded too. With values that fit and neither option set, a line has 50 +
// 1 + 255 + 1 + 255 = 562 characters.
void TextSiteListWriter::asciiLine(const ExportLocation& location) {
    appendPadded(m_line, location.category, CategoryWidth);
    m_line += ' ';
    appendPadded(m_line, location.location, LocationWidth);
    m_line += ' ';
    appendPadded(m_line, location.description, DescriptionWidth);
    if (m_settings.siteInfo) {
        m_line += ' ';
        appendPadded(m_line, location.siteInfo, SiteInfoWidth);
    }
    if (m_settings.rating) {
        m_line += ' ';
        m_line += std::to_string(location.rating);
    }
}

void TextSiteListWriter::commaDelimitedLine(const ExportLocation& location) {
    m_line += '"';
    m_line += location.category;
    m_line += "\",\"";
    m_line += location.location;
    m_line += "\",\"";
    m_line += location.description;
    if (m_settings.siteInfo) {
        m_line += "\",\"";
        m_line += location.siteInfo;
    }
    if (m_settings.rating) {
        // Each text field leaves its closing quote to whatever follows. The rating is a bare
        // number, so the line ends like "A","B","C",3 with it and "A","B","C" without it.
        m_line += "\",";
        m_line += std::to_string(location.rating);
    } else {
        m_line += '"';
    }
}

} // namespace qv::exporting
