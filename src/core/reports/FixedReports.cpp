/*
 * Describes the ready-made reports as data: a table of names and titles, a page layout for each,
 * and the reads that fill it. A report's layout and source have to agree, because the column boxes
 * pick their values by index from the columns the source lists. The location reports share one
 * layout function and one column list; they differ in title, key and, for the description report,
 * in which line comes first and in an extra read.
 */
#include "reports/FixedReports.h"

#include "shell/Text.h"
#include "store/RecordLayout.h"

#include <stdexcept>

namespace qv::reports {
namespace {

constexpr int LineHeight = 170;
const ReportFont TitleFont{.points = 12, .bold = true};
const ReportFont HeadingFont{.bold = true};

ReportBox heading(const char* text, int left, int top, int width) {
    return literalBox(text, left, top, width, LineHeight, HeadingFont);
}

ReportBand pageHeader(const char* title, int height, std::vector<ReportBox> headings) {
    ReportBand band{.top = 1000, .height = height};
    band.boxes.push_back(literalBox(title, 0, 20, 6000, 220, TitleFont, TextAlign::Center));
    band.boxes.insert(band.boxes.end(), headings.begin(), headings.end());
    return band;
}

// The two printed lines of a location; the description report has them the other way round.
ReportLayout locationLayout(const char* title, bool descriptionFirst) {
    // Location and category share one line, description and keyword the other, and the two lines
    // change places as a pair: with descriptionFirst the description sits at 52 and the location
    // at 219, otherwise the reverse. The headings swap between 310 and 500 in step, so each stays
    // in the same order as the line it names.
    const int locationLine = descriptionFirst ? 219 : 52;
    const int descriptionLine = descriptionFirst ? 52 : 219;
    const int locationHeadings = descriptionFirst ? 500 : 310;
    const int descriptionHeadings = descriptionFirst ? 310 : 500;

    ReportLayout layout;
    layout.title = title;
    layout.header = pageHeader(title, 719,
                               {heading("Location", 50, locationHeadings, 4396),
                                heading("Category", 4479, locationHeadings + 3, 990),
                                heading("Rating", 5469, locationHeadings + 3, 531),
                                heading("Description", 52, descriptionHeadings, 4375),
                                heading("Keyword", 4479, descriptionHeadings, 1400)});
    layout.detail = {
        .top = 1720,
        .height = 510,
        .boxes = {
            columnBox(LocationText, 52, locationLine, 4396, LineHeight, 100),
            columnBox(CategoryText, 4469, locationLine, 1125, LineHeight, 30),
            columnBox(RatingNumber, 5667, locationLine - 10, 271, LineHeight, 0, TextAlign::Right),
            columnBox(DescriptionText, descriptionFirst ? 52 : 42, descriptionLine, 4375, LineHeight, 100),
            columnBox(KeywordText, 4469, descriptionLine, 1400, LineHeight, 10)}};
    layout.footer = pageFooter();
    return layout;
}

ReportLayout categoriesLayout() {
    ReportLayout layout;
    layout.title = "Categories";
    layout.header = pageHeader("Categories", 542,
                               {heading("Category", 52, 313, 2260), heading("Description", 2458, 313, 3500)});
    // Built ahead of the band because wraps is set on it separately; at 208 it is taller than the
    // single-line boxes.
    ReportBox description = columnBox(CategoryDescription, 2427, 31, 3510, 208);
    description.wraps = true;
    layout.detail = {.top = 1540,
                     .height = 260,
                     .boxes = {columnBox(CategoryName, 52, 52, 2260, LineHeight, 30), description}};
    layout.footer = pageFooter();
    return layout;
}

// Location is both a case of its own and the fallback. Categories is listed only to complete the
// switch: fixedReportSource returns for it before asking for a key.
int keyOf(FixedReport report) {
    using Keys = store::LocationsKeys;
    switch (report) {
    case FixedReport::Description:
        return Keys::K_Description;
    case FixedReport::Category:
        return Keys::K_Category;
    case FixedReport::Rating:
        return Keys::K_Rating;
    case FixedReport::Keyword:
        return Keys::K_Keyword;
    case FixedReport::Location:
    case FixedReport::Categories:
        break;
    }
    return Keys::K_Location;
}

} // namespace

// Built on the first call and kept until the program ends, so the references and pointers that the
// two lookups below hand out stay valid.
const std::vector<FixedReportInfo>& fixedReports() {
    static const std::vector<FixedReportInfo> reports = {
        {FixedReport::Description, "PrintURL:K_Description", "URLs by Description", "description"},
        {FixedReport::Location, "PrintURL:K_Location", "URLs by Location", "location"},
        {FixedReport::Category, "PrintURL:K_Category", "URLs by Category", "category"},
        {FixedReport::Rating, "PrintURL:K_Rating", "URLs by Rating", "rating"},
        {FixedReport::Keyword, "PrintURL:K_Keyword", "URLs by Keyword", "keyword"},
        {FixedReport::Categories, "PrintCAT:K_Category", "Categories", "categories"},
    };
    return reports;
}

// Throws when a report has no row in the table, so a new FixedReport value needs a row there
// before its layout can be made.
const FixedReportInfo& fixedReportInfo(FixedReport report) {
    for (const auto& info : fixedReports()) {
        if (info.report == report) {
            return info;
        }
    }
    throw std::invalid_argument("no such report");
}

// The names are close to each other: "category" finds the locations ordered by category,
// "categories" the list of categories itself.
const FixedReportInfo* findFixedReport(std::string_view name) {
    for (const auto& info : fixedReports()) {
        if (shell::equalsIgnoringCase(name, info.name) || shell::equalsIgnoringCase(name, info.procedure)) {
            return &info;
        }
    }
    return nullptr;
}

ReportLayout fixedReportLayout(FixedReport report) {
    if (report == FixedReport::Categories) {
        return categoriesLayout();
    }
    return locationLayout(fixedReportInfo(report).title, report == FixedReport::Description);
}

ReportSource fixedReportSource(FixedReport report) {
    ReportSource source;
    if (report == FixedReport::Categories) {
        const auto& table = store::recordLayout<store::CategoriesRecord>().table;
        source.table = ReportTable::Categories;
        source.reads = {keyOrderRead(table, store::CategoriesKeys::K_Category)};
        source.progressKey = keyProgress(table, store::CategoriesKeys::K_Category);
        // Same order as CategoryColumn: CategoryName is 0, CategoryDescription is 1.
        source.columns = {{"T.Category"}, {"T.Description"}};
        return source;
    }
    const auto& table = store::recordLayout<store::LocationsRecord>().table;
    const int key = keyOf(report);
    if (report == FixedReport::Description) {
        // The description key leaves blank descriptions out; they come first, as a blank sorts first.
        OrderedRead blanks = keyOrderRead(table, store::LocationsKeys::K_Location);
        blanks.where = "T.Description_key = ''";
        // Goes in ahead of the read by description key, since the order of source.reads is what
        // puts the blank ones first.
        source.reads.push_back(std::move(blanks));
    }
    source.reads.push_back(keyOrderRead(table, key));
    source.progressKey = keyProgress(table, key);
    // The order must follow LocationColumn, not the printed order: DescriptionText is 1 and
    // CategoryText is 2, although the category is printed beside the location. Moving an entry
    // here without the enum would print values under the wrong headings.
    source.columns = {{"T.Location"},
                      {"T.Description"},
                      {"T.Category"},
                      {"T.Rating", ReportColumn::Format::Number},
                      {"T.Keyword"}};
    return source;
}

} // namespace qv::reports
