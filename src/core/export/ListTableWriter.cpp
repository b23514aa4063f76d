/*
 * Turns a table of header and cell texts into lines, tab-separated or HTML, and writes them to a
 * file. lines() picks the format and builds the whole result in memory; write() then passes it on
 * line by line and stops at the first error.
 */
#include "export/ListTableWriter.h"

#include "export/OutputFile.h"

namespace qv::exporting {
namespace {

// A tab or a line break inside a cell would shift the columns of every reader of the file.
std::string textCell(std::string_view text) {
    std::string cell(text);
    // Each character is replaced by one space, so a carriage return and line feed pair leaves two.
    for (auto& character : cell) {
        if (character == '\t' || character == '\n' || character == '\r') {
            character = ' ';
        }
    }
    return cell;
}

std::string joined(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t index = 0; index < cells.size(); ++index) {
        // The tab goes before each cell but the first, so blank cells keep their column: "a", "",
        // "c" gives two tabs in a row.
        if (index != 0) {
            line += '\t';
        }
        line += textCell(cells[index]);
    }
    return line;
}

std::string htmlRow(const std::vector<std::string>& cells, std::string_view tag) {
    std::string line = "<tr>";
    for (const auto& cell : cells) {
        line.append("<").append(tag).append(">");
        line += escapedHtml(cell);
        line.append("</").append(tag).append(">");
    }
    return line + "</tr>";
}

} // namespace

// Each character of the input is looked at once, so the "&" of a reference just added is not
// escaped again; an "&lt;" already in the text becomes "&amp;lt;" and shows as typed.
std::string escapedHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char character : text) {
        switch (character) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += character;
        }
    }
    return escaped;
}

std::vector<std::string> ListTableWriter::lines(const ListTable& table) const {
    return m_format == Format::Text ? textLines(table) : htmlLines(table);
}

std::vector<std::string> ListTableWriter::textLines(const ListTable& table) const {
    std::vector<std::string> result{joined(table.headers)};
    for (const auto& row : table.rows) {
        result.push_back(joined(row));
    }
    return result;
}

std::vector<std::string> ListTableWriter::htmlLines(const ListTable& table) const {
    // Cell bytes are passed on unconverted, so the texts must be UTF-8 to match the charset
    // declared here. A table without rows still gets its header row.
    std::vector<std::string> result{"<!DOCTYPE html>",
                                    "<html>",
                                    "<head><meta charset=\"utf-8\"></head>",
                                    "<body>",
                                    "<table border=\"1\">",
                                    htmlRow(table.headers, "th")};
    for (const auto& row : table.rows) {
        result.push_back(htmlRow(row, "td"));
    }
    result.insert(result.end(), {"</table>", "</body>", "</html>"});
    return result;
}

std::error_code ListTableWriter::write(const std::filesystem::path& path, const ListTable& table) const {
    removeLeftovers(path.parent_path());
    exporting::OutputFile file;
    if (auto error = file.create(path)) {
        return error;
    }
    for (const auto& line : lines(table)) {
        if (auto error = file.writeLine(line)) {
            // A failed write gives up the file, and the caller gets the error of that line.
            file.discard();
            return error;
        }
    }
    // Closing can fail too, so its result decides whether the write succeeded.
    return file.close();
}

} // namespace qv::exporting
