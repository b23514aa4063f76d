/*
 * Makes the layout and the source of a wizard report from chosen columns, an order and a filter,
 * and keeps the choices in an INI section. The choices hold column names as text; fields() turns
 * them into entries of one constant field table. wizardLayout and wizardSource must be given the
 * same field list, because detail box i prints value i of the row and the source lists its columns
 * in that order. The texts of the preview windows are read from an INI section too, with built-in
 * ones to fall back on.
 */
#include "reports/WizardReport.h"

#include "shell/IniFile.h"
#include "shell/Text.h"
#include "store/RecordLayout.h"

#include <algorithm>
#include <cmath>

namespace qv::reports {
namespace {

using Format = ReportColumn::Format;

constexpr int LinePitch = 167;
constexpr int BoxHeight = 170;
constexpr int ColumnGap = 60;
// Clears the report text above the headings, which ends at 260 + 170 = 430.
constexpr int HeadingsTop = 480;
const ReportFont HeadingFont{.bold = true};

// An INI value is one line.
std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, ' ');
    return text;
}

// The place of one column in the band. The field points into the wizardFields() table, and lines
// count from 0.
struct Slot {
    const WizardField* field;
    int line;
    int left;
    int width;
};

// The columns placed left to right, on further lines where the band's width runs out.
std::vector<Slot> placeColumns(const std::vector<const WizardField*>& fields, int bandWidth,
                               const TextMeasure& measure) {
    std::vector<Slot> slots;
    int line = 0;
    int left = 0;
    for (const auto* field : fields) {
        const int heading =
            static_cast<int>(std::ceil(measure.width(field->description, HeadingFont))) + ColumnGap / 2;
        // A field width of 0 marks a text block, which takes the whole band. Other columns are
        // widened to their heading but never beyond the band: Rating is 219 wide, and a heading
        // measured at 450 makes it 450 + 30 = 480.
        int width = field->width == 0 ? bandWidth : std::min(bandWidth, std::max(field->width, heading));
        // Location (4010) is followed by a gap of 60, so Category (1969) would end at 6039 in a
        // band of 6000 and moves to the next line. A column at the left edge stays where it is, as
        // moving it would only leave an empty line.
        if (left > 0 && left + width > bandWidth) {
            ++line;
            left = 0;
        }
        slots.push_back({field, line, left, width});
        left += width + ColumnGap;
        if (field->width == 0) { // a text block has its line to itself
            ++line;
            left = 0;
        }
    }
    return slots;
}

} // namespace

std::vector<std::string> columnList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(',', start), text.size());
        // Blank items are dropped, so "Rating,,Keyword," gives two names; parseOrder, in contrast,
        // reports an empty term as an error.
        if (auto item = shell::trimmed(text.substr(start, end - start)); !item.empty()) {
            items.push_back(std::move(item));
        }
        start = end + 1;
    }
    return items;
}

const std::vector<WizardField>& wizardFields() {
    // Built once and never changed, so pointers to its entries stay valid and can be compared to
    // tell fields apart.
    static const std::vector<WizardField> fields = [] {
        std::vector<WizardField> list = {
            {7, "URL:Location", "Location", false, 4010, Format::Text, 255},
            {8, "URL:Description", "Description", false, 4010, Format::Text, 255},
            {9, "URL:Category", "Category", false, 1969, Format::Text, 50},
            {10, "URL:Rating", "Rating", true, 219, Format::Number, 0},
            {11, "URL:Keyword", "Keyword", false, 656, Format::Text, 10},
            {12, "URL:LastVisit", "Last Visit", false, 656, Format::Date, 0},
            {13, "URL:Comments", "Comments", false, 0, Format::Text, 0},
            {14, "URL:UserName", "User Name", false, 1400, Format::Text, 40},
            {15, "URL:Password", "Password", false, 1400, Format::Text, 20},
            {16, "URL:Custom1", "Custom 1", false, 1400, Format::Text, 60},
            {17, "URL:Custom2", "Custom 2", false, 1400, Format::Text, 60},
            {18, "URL:Custom3", "Custom 3", false, 1400, Format::Text, 60},
            {19, "URL:Validated", "Validated", true, 100, Format::Number, 1},
            {20, "URL:LastValidated", "Last Validated", false, 656, Format::Date, 0},
            {21, "URL:MovedTo", "Moved To", false, 1969, Format::Text, 50},
        };
        // Sorted by description; the string_view makes this a comparison of texts and not of
        // pointers.
        std::stable_sort(list.begin(), list.end(), [](const WizardField& a, const WizardField& b) {
            return std::string_view(a.description) < b.description;
        });
        return list;
    }();
    return fields;
}

const WizardField* findWizardField(std::string_view name) {
    for (const auto& field : wizardFields()) {
        // Either form is accepted, so a stored list may say "URL:LastVisit" or "Last Visit", in
        // any letter case.
        if (shell::equalsIgnoringCase(name, field.name) ||
            shell::equalsIgnoringCase(name, field.description)) {
            return &field;
        }
    }
    return nullptr;
}

WizardChoices WizardChoices::read(const shell::IniFile& ini) {
    WizardChoices choices;
    // A missing or blank list leaves the default columns in place.
    if (const auto columns = columnList(ini.read(Section, "Columns")); !columns.empty()) {
        choices.columns = columns;
    }
    choices.order = ini.read(Section, "Order", choices.order);
    choices.reportText = shell::cutToWidth(ini.read(Section, "ReportText"), ReportTextLength);
    choices.query = ini.read(Section, "Query");
    return choices;
}

bool WizardChoices::write(const shell::IniFile& ini) const {
    std::string joined;
    for (const auto& column : columns) {
        joined += (joined.empty() ? "" : ",") + column;
    }
    // The result is inverted: write() returns true when the INI call's own result tests false.
    // Line breaks are taken out first, as they would end the value early.
    return !ini.write(Section, {{"Columns", joined},
                                {"Order", oneLine(order)},
                                {"ReportText", oneLine(reportText)},
                                {"Query", oneLine(query)}});
}

std::vector<const WizardField*> WizardChoices::fields() const {
    std::vector<const WizardField*> found;
    for (const auto& column : columns) {
        const auto* field = findWizardField(column);
        // Unknown names are skipped and a repeated field keeps its first place. As the entries are
        // compared and not the names, "URL:Rating,Rating" gives one column.
        if (field != nullptr && std::find(found.begin(), found.end(), field) == found.end()) {
            found.push_back(field);
        }
    }
    return found;
}

ReportLayout wizardLayout(const std::vector<const WizardField*>& fields, std::string_view reportText,
                          const std::string& date, const TextMeasure& measure) {
    ReportLayout layout;
    layout.title = WizardReportTitle;
    const auto slots = placeColumns(fields, layout.bandWidth, measure);
    // Counted from the last slot because placeColumns steps to a new line after a text block even
    // when no column follows it.
    const int lines = slots.empty() ? 0 : slots.back().line + 1;

    auto& header = layout.header;
    header.top = 1000;
    // Header and detail grow with the number of column lines. Two lines make a header of 480 + 334
    // + 40 = 854, so the details start at 1854 and each record takes at least 20 + 334 + 60 = 414.
    header.height = HeadingsTop + lines * LinePitch + 40;
    header.boxes = {
        literalBox(WizardReportTitle, 0, 20, 4400, 220, ReportFont{.points = 12, .bold = true}),
        literalBox(date, 4500, 20, 1500, BoxHeight, {}, TextAlign::Right),
        literalBox(shell::cutToWidth(reportText, WizardChoices::ReportTextLength), 0, 260, 6000, BoxHeight)};
    ReportBox page = literalBox({}, 5250, 220, 700, 180, ReportFont{.points = 8});
    page.content = ReportBox::Content::PageNumber;
    header.boxes.push_back(page);

    auto& detail = layout.detail;
    detail.top = header.top + header.height;
    detail.height = 20 + lines * LinePitch + 60;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& slot = slots[i];
        const int top = slot.line * LinePitch;
        // The heading and its value share left edge, width, line offset and alignment, so that
        // they stand in one column.
        header.boxes.push_back(literalBox(slot.field->description, slot.left, HeadingsTop + top, slot.width,
                                          BoxHeight, HeadingFont,
                                          slot.field->numeric ? TextAlign::Right : TextAlign::Left));
        // The index i is the place of the value in the row and must match the order in which
        // wizardSource adds its columns.
        ReportBox value = columnBox(i, slot.left, 20 + top, slot.width, BoxHeight, slot.field->maxCharacters,
                                    slot.field->numeric ? TextAlign::Right : TextAlign::Left);
        // The slot of a text block is as wide as the band, so its lines wrap at the full band
        // width.
        value.wraps = slot.field->width == 0;
        detail.boxes.push_back(value);
    }
    // The footer prints nothing, as the page number is in the header, but its top still marks
    // where the room for details ends.
    layout.footer = {.top = 9000, .height = 219};
    return layout;
}

ReportSource wizardSource(const std::vector<const WizardField*>& fields, const LocationFilter& filter,
                          const std::vector<OrderTerm>& terms) {
    ReportSource source;
    source.messageFile = store::recordLayout<store::LocationsRecord>().table.label;
    OrderedRead read;
    read.join = filter.join;
    read.where = filter.where;
    read.parameters = filter.parameters;
    if (terms.empty()) {
        // Only the key's order is taken, not its condition, so that the filter alone decides which
        // records are printed.
        read.orderBy = keyOrderRead(store::recordLayout<store::LocationsRecord>().table,
                                    store::LocationsKeys::K_Location)
                           .orderBy;
    } else {
        read.orderBy = orderSql(terms);
    }
    // A single read covers the whole report. No progress key is set, so progress is the share of
    // records read.
    source.reads.push_back(std::move(read));
    for (const auto* field : fields) {
        const std::string_view name(field->name);
        // The part after the colon is the column name: "URL:LastVisit" is read as "T.LastVisit".
        source.columns.push_back({"T." + std::string(name.substr(name.find(':') + 1)), field->format});
    }
    return source;
}

PreviewTexts PreviewTexts::read(const shell::IniFile& ini) {
    constexpr const char* Section = "DISPLAY STRINGS 2.0";
    PreviewTexts texts;
    const auto entry = [&ini, Section](const char* name, std::string& value) {
        // The text already in place is passed as the fallback, so an entry that isn't in the file
        // keeps its default.
        value = ini.read(Section, name, value);
    };
    entry("ProgWinTitlePrvw", texts.progressTitle);
    entry("ProgWinPctText", texts.percentText);
    entry("ProgWinRecText", texts.recordsText);
    entry("ProgWinUsrText", texts.userText);
    entry("CancelAreYouSureTitle", texts.cancelTitle);
    entry("CancelAreYouSureText", texts.cancelText);
    entry("CancelPrvwPartialTitle", texts.partialTitle);
    entry("CancelPrvwPartialText", texts.partialText);
    entry("NothingToPrvwTitle", texts.nothingToPreviewTitle);
    entry("NothingToPrvwText", texts.nothingToPreviewText);
    entry("NothingToPrntTitle", texts.nothingToPrintTitle);
    entry("NothingToPrntText", texts.nothingToPrintText);
    return texts;
}

std::string PreviewTexts::lines(std::string_view text) {
    std::string result(text);
    // An INI value is one line, so '|' stands for a line break in it: "Stop?|Are you sure?" shows
    // as two lines.
    std::replace(result.begin(), result.end(), '|', '\n');
    return result;
}

} // namespace qv::reports
