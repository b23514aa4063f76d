/*
 * Converts a sort order between its expression text, a list of terms and SQL. parseOrder splits
 * the text at commas and hands each piece to parseTerm, which accepts only fields from the
 * sortable list and stores the list's spelling of the name. orderText writes terms back as an
 * expression, and orderSql looks the same names up as columns of the locations table. The lists of
 * fields and named orders are built on first use and stay constant.
 */
#include "reports/ReportOrder.h"

#include "shell/Text.h"
#include "store/RecordLayout.h"

#include <algorithm>

namespace qv::reports {
namespace {

std::string_view trimmedView(std::string_view text) {
    return shell::trimRight(shell::trimLeft(text));
}

// Doesn't look at what follows the word; the caller checks for the parenthesis itself.
bool startsWithWord(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && shell::equalsIgnoringCase(text.substr(0, word.size()), word);
}

FilterResult<OrderTerm> parseTerm(std::string_view text, std::size_t position) {
    OrderTerm term;
    text = trimmedView(text);
    // One sign at most is taken, so a second one stays in the text and fails the field lookup.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        term.descending = text.front() == '-';
        text = trimmedView(text.substr(1));
    }
    if (startsWithWord(text, "UPPER") && trimmedView(text.substr(5)).starts_with('(')) {
        text = trimmedView(text.substr(5));
        // The text starts with '(' here, so ending with ')' means at least two characters and
        // size() - 2 below can't wrap.
        if (!text.ends_with(')')) {
            return FilterError{position, "expected ')'"};
        }
        text = trimmedView(text.substr(1, text.size() - 2));
        term.ignoreCase = true;
    }
    if (text.empty()) {
        return FilterError{position, "expected a field"};
    }
    const auto* field = findSortableField(text);
    if (field == nullptr) {
        return FilterError{position, "unknown field " + std::string(text)};
    }
    // Takes the list's spelling, so "url:category" is stored as "URL:Category".
    term.field = field->name;
    // Letter case means nothing for a field that isn't text: "UPPER(URL:Rating)" becomes plain
    // "URL:Rating".
    term.ignoreCase = term.ignoreCase && field->text;
    return term;
}

} // namespace

const std::vector<SortableField>& sortableFields() {
    static const std::vector<SortableField> fields = [] {
        std::vector<SortableField> list = {
            {"Location", "URL:Location", true},
            {"Description", "URL:Description", true},
            {"Category", "URL:Category", true},
            {"Rating", "URL:Rating", false},
            {"Keyword", "URL:Keyword", true},
            {"Site Info", "URL:SiteInfo", true},
            {"Last Visit", "URL:LastVisit", false},
            {"Last Validated", "URL:LastValidated", false},
            {"Validated", "URL:Validated", false},
            {"Moved To", "URL:MovedTo", true},
            {"Comments", "URL:Comments", true},
            {"User Name", "URL:UserName", true},
            {"Password", "URL:Password", true},
            {"Custom 1", "URL:Custom1", true},
            {"Custom 2", "URL:Custom2", true},
            {"Custom 3", "URL:Custom3", true},
            {"Original Filename", "URL:OriginalFilename", true},
        };
        // The names are C strings, so one side is made a string_view; comparing the bare pointers
        // would order them by address.
        std::stable_sort(list.begin(), list.end(), [](const SortableField& a, const SortableField& b) {
            return std::string_view(a.name) < b.name;
        });
        return list;
    }();
    return fields;
}

const SortableField* findSortableField(std::string_view name) {
    for (const auto& field : sortableFields()) {
        if (shell::equalsIgnoringCase(name, field.name)) {
            return &field;
        }
    }
    return nullptr;
}

const std::vector<SortChoice>& sortChoices() {
    static const std::vector<SortChoice> choices = {
        {"Site Location", "UPPER(URL:Location)"},
        {"Site Description", "UPPER(URL:Description)"},
        {"Category", "UPPER(URL:Category),UPPER(URL:Description)"},
        {"Category then Location", "UPPER(URL:Category),UPPER(URL:Location)"},
        {"Rating", "-URL:Rating,UPPER(URL:Description),UPPER(URL:Location)"},
        {"Keyword", "UPPER(URL:Keyword),UPPER(URL:Description),UPPER(URL:Location)"},
    };
    return choices;
}

FilterResult<std::vector<OrderTerm>> parseOrder(std::string_view expression) {
    std::vector<OrderTerm> terms;
    if (trimmedView(expression).empty()) {
        return terms;
    }
    std::size_t start = 0;
    // The <= lets an empty piece after a trailing comma be seen: "URL:Rating," has 11 characters,
    // so the second round starts at 11 and fails with "expected a field" at position 12. Without a
    // further comma, end is the size and start moves past it, which ends the loop.
    while (start <= expression.size()) {
        const auto end = std::min(expression.find(',', start), expression.size());
        auto term = parseTerm(expression.substr(start, end - start), start + 1);
        if (!term.ok()) {
            return term.error();
        }
        terms.push_back(std::move(term).value());
        start = end + 1;
    }
    return terms;
}

std::string orderText(const std::vector<OrderTerm>& terms) {
    std::string text;
    for (const auto& term : terms) {
        if (!text.empty()) {
            text += ',';
        }
        text += term.descending ? "-" : "";
        text += term.ignoreCase ? "UPPER(" + term.field + ")" : term.field;
    }
    return text;
}

std::string orderSql(const std::vector<OrderTerm>& terms) {
    const auto& table = store::recordLayout<store::LocationsRecord>().table;
    std::string sql;
    for (const auto& term : terms) {
        // Drops the "URL:" prefix. For a name without a colon, npos + 1 is 0 and the whole name is
        // looked up.
        const auto& column = table.column(term.field.substr(term.field.find(':') + 1));
        std::string expression = "T." + column.name;
        if (term.ignoreCase) {
            expression = column.folded ? expression + "_key" : "qv_fold(" + expression + ")";
        }
        sql += expression + (term.descending ? " DESC, " : ", ");
    }
    // Each term has left a ", " behind it, so the id can follow directly, and an empty list gives
    // just "T.Id".
    return sql + "T.Id";
}

} // namespace qv::reports
