#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv::exporting {

// The rows of a list as it shows them: one header per column, and the cell texts row by row.
struct ListTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// Writes a list's rows to a file, as tab-separated text (a header line first) or as an HTML table.
// It knows nothing of widgets, so that it can be tested, and reused, without a screen.
class ListTableWriter final {
public:
    enum class Format { Text, Html };

    explicit ListTableWriter(Format format)
        : m_format(format) {}

    // The lines that `write` puts into the file.
    std::vector<std::string> lines(const ListTable& table) const;
    [[nodiscard]] std::error_code write(const std::filesystem::path& path, const ListTable& table) const;

private:
    std::vector<std::string> textLines(const ListTable& table) const;
    std::vector<std::string> htmlLines(const ListTable& table) const;

    Format m_format;
};

// `text` with &, <, >, " and ' written as character references.
std::string escapedHtml(std::string_view text);

} // namespace qv::exporting
