/*
 * Supplies the query dialog's fields, either from tables built in here or from their stored text,
 * and writes a list back to that text. Both built-in lists start from one shared table of location
 * fields, which is copied before anything is added or changed. Reading splits the text into rows
 * and each row into columns, and the first bad row ends it with an error instead of a shortened
 * list. The writer puts out the same ten columns in the same order as the row parser expects, so
 * the two have to change together.
 */
#include "reports/QueryFieldList.h"

#include "shell/Text.h"

#include <charconv>
#include <optional>

namespace qv::reports {
namespace {

// N separators give N + 1 parts: "a||b" split at "|" gives "a", "" and "b", and an empty text
// gives one empty part. The parts are views into the text passed in, so that text must outlive
// them.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        // Without a further separator, at is npos and substr() takes all that is left, which makes
        // the last part.
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + separator.size());
    }
}

// The whole text has to be the number: "50" gives 50, while "", "50x", " 50" and a value too large
// for an int give nothing. A minus sign is accepted.
std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Built once, on the first call, and shared from then on; a caller that wants a different list
// changes a copy.
const std::vector<QueryField>& locationFields() {
    static const std::vector<QueryField> fields = {
        {"Location (URL)", "URL:Location", "@s255", 255, QueryField::Text, QueryField::Entry, ""},
        {"Description of site", "URL:Description", "@s255", 255, QueryField::Text, QueryField::Entry, ""},
        {"Category", "URL:Category", "@s50", 50, QueryField::Text, QueryField::Entry, ""},
        {"Rating", "URL:Rating", "@N2", 2, QueryField::Number, QueryField::Entry, ""},
        {"Keyword (or alternate category)", "URL:Keyword", "@s10", 10, QueryField::Text, QueryField::Entry,
         ""},
        {"Information about site", "URL:SiteInfo", "@s255", 1000, QueryField::Text, QueryField::Entry, ""},
        {"Date of last visit", "URL:LastVisit", "@d17", 4, QueryField::Number, QueryField::Entry, ""},
        {"Date of last validation", "URL:LastValidated", "@d17", 4, QueryField::Number, QueryField::Entry,
         ""},
        {"Validated 0=Unknown, 1=Pass, 2=Fail", "URL:Validated", "@n3", 1, QueryField::Number,
         QueryField::ChoiceList, "Unknown|Passed|Failed"},
        {"URL this entry has moved to", "URL:MovedTo", "@s255", 255, QueryField::Text, QueryField::Entry, ""},
        {"Comments", "URL:Comments", "@s255", 1024, QueryField::Text, QueryField::Entry, ""},
        {"A user name associated with this site", "URL:UserName", "@s40", 40, QueryField::Text,
         QueryField::Entry, ""},
        {"A password associated with this site", "URL:Password", "@s20", 20, QueryField::Text,
         QueryField::Entry, ""},
        {"Custom information field #1", "URL:Custom1", "@s60", 60, QueryField::Text, QueryField::Entry, ""},
        {"Custom information field #2", "URL:Custom2", "@s60", 60, QueryField::Text, QueryField::Entry, ""},
        {"Custom information field #3", "URL:Custom3", "@s60", 60, QueryField::Text, QueryField::Entry, ""},
        {"Original file name this URL was loaded from", "URL:OriginalFilename", "@s255", 255,
         QueryField::Text, QueryField::Entry, ""},
    };
    return fields;
}

// The number serves the error messages only.
FilterResult<QueryField> parseRow(std::string_view row, std::size_t number) {
    const auto columns = split(row, QueryFieldList::columnSeparator);
    const auto where = "row " + std::to_string(number) + ": ";
    // The count must be exact, since columns are picked by position. Columns 1, 7 and 9 count
    // towards the ten, but what they hold is ignored.
    if (columns.size() != 10) {
        return FilterError{0, where + "expected 10 columns, found " + std::to_string(columns.size())};
    }
    const auto length = wholeNumber(columns[4]);
    const auto type = wholeNumber(columns[5]);
    const auto entryKind = wholeNumber(columns[6]);
    if (!length || !type || !entryKind) {
        return FilterError{0, where + "expected whole numbers for length, type and entry kind"};
    }
    // The name is what find() looks for, so a row without one is refused; a blank description,
    // picture or list of choices is accepted.
    if (columns[2].empty()) {
        return FilterError{0, where + "expected a field name"};
    }
    return QueryField{
        std::string(columns[0]), std::string(columns[2]), std::string(columns[3]), *length, *type, *entryKind,
        std::string(columns[8])};
}

} // namespace

// An entry's place in the result is its index: "Unknown|Passed|Failed" gives Passed at 1. Blank
// choices give one blank entry, not an empty list.
std::vector<std::string> QueryField::choiceList() const {
    std::vector<std::string> list;
    for (const auto part : split(choices, "|")) {
        list.emplace_back(part);
    }
    return list;
}

QueryFieldList QueryFieldList::browseFields() {
    std::vector<QueryField> fields = {
        {"Category", "CAT:Category", "@s50", 50, QueryField::Text, QueryField::Entry, ""},
        {"Flag", "CAT:Flag", "@n3", 1, QueryField::Number, QueryField::CheckBox, "Flag"},
        {"Description", "CAT:Description", "@s255", 1000, QueryField::Text, QueryField::Entry, ""},
    };
    fields.insert(fields.end(), locationFields().begin(), locationFields().end());
    return QueryFieldList(std::move(fields));
}

QueryFieldList QueryFieldList::reportFields() {
    // Plain auto makes a copy here, so the new picture does not reach the shared table that
    // browseFields() also reads.
    auto fields = locationFields();
    for (auto& field : fields) { // its display format for the rating is a plain number of two digits
        if (field.picture == "@N2") {
            field.picture = "@n2";
        }
    }
    return QueryFieldList(std::move(fields));
}

FilterResult<QueryFieldList> QueryFieldList::parse(std::string_view stored) {
    // The separators are searched for as UTF-8, so single-byte text is converted first: its byte
    // A6 becomes C2 A6, just as columnSeparator has it. The rows below are views into this local
    // string, and parseRow() copies what it keeps.
    const auto text = shell::isValidUtf8(stored) ? std::string(stored) : shell::windows1252ToUtf8(stored);
    std::vector<QueryField> fields;
    for (const auto row : split(text, rowSeparator)) {
        // The separator that ends the last row leaves an empty part behind it, which is no row.
        if (row.empty()) {
            continue;
        }
        // Counts from 1 and leaves out empty rows: after two good rows the next one is reported as
        // row 3.
        auto field = parseRow(row, fields.size() + 1);
        if (!field) {
            return field.error();
        }
        fields.push_back(std::move(field).value());
    }
    return QueryFieldList(std::move(fields));
}

std::string QueryFieldList::storedForm() const {
    std::string out;
    for (const auto& field : m_fields) {
        const std::string columns[] = {field.description,
                                       "0",
                                       field.name,
                                       field.picture,
                                       std::to_string(field.length),
                                       std::to_string(field.type),
                                       std::to_string(field.entryKind),
                                       "",
                                       field.choices,
                                       ""};
        for (const auto& column : columns) {
            // Compares addresses, not contents, because later columns may hold the same text as
            // the first one.
            if (&column != &columns[0]) {
                out += columnSeparator;
            }
            out += column;
        }
        out += rowSeparator;
    }
    return out;
}

// With two fields of the same name, the first one is found. The pointer leads into this list and
// is good only as long as the list lives and is not assigned to.
const QueryField* QueryFieldList::find(std::string_view name) const {
    for (const auto& field : m_fields) {
        if (shell::equalsIgnoringCase(field.name, name)) {
            return &field;
        }
    }
    return nullptr;
}

} // namespace qv::reports
