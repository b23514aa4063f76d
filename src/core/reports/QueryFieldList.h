#pragma once

#include "reports/FilterResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::reports {

// One field that the query dialog offers.
struct QueryField {
    enum Type { Text = 1, Number = 2 };
    enum EntryKind { Entry = 1, CheckBox = 2, ChoiceList = 3 };

    std::string description; // shown to the user: "Location (URL)"
    std::string name;        // the field name in expressions: "URL:Location"
    std::string picture;     // "@s255", "@N2", "@d17"
    int length = 0;
    int type = Text;
    int entryKind = Entry;
    std::string choices; // the check box's label, or the list's entries: "Unknown|Passed|Failed"

    bool isText() const { return type == Text; }
    bool isDate() const { return picture.size() > 1 && (picture[1] == 'd' || picture[1] == 'D'); }
    std::vector<std::string> choiceList() const;

    friend bool operator==(const QueryField&, const QueryField&) = default;
};

// The fields of the query dialog and the text form in which they are handed over: per row the
// description, "0", name, picture, length, type, entry kind, an empty lookup, the choices and an
// empty last column, separated by '¦' (U+00A6); every row ends with '«' (U+00AB).
class QueryFieldList final {
public:
    static constexpr std::string_view columnSeparator = "\xC2\xA6";
    static constexpr std::string_view rowSeparator = "\xC2\xAB";

    QueryFieldList() = default;
    explicit QueryFieldList(std::vector<QueryField> fields)
        : m_fields(std::move(fields)) {}

    // The locations browse's list: the category fields, then the location fields.
    static QueryFieldList browseFields();
    // The report wizard's list: the location fields only.
    static QueryFieldList reportFields();

    // Reads the text form, as UTF-8 or as single-byte code-page text (separators A6 and AB hex).
    [[nodiscard]] static FilterResult<QueryFieldList> parse(std::string_view stored);
    std::string storedForm() const;

    const std::vector<QueryField>& fields() const { return m_fields; }
    // Without regard to letter case; nullptr when the list does not hold the field.
    const QueryField* find(std::string_view name) const;

private:
    std::vector<QueryField> m_fields;
};

} // namespace qv::reports
