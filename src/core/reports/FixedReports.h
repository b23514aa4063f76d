#pragma once

#include "reports/ReportLayout.h"
#include "reports/ReportSource.h"

#include <string_view>
#include <vector>

namespace qv::reports {

// The six ready-made lists: five of the locations, each in the order of one key, and the categories.
enum class FixedReport { Description, Location, Category, Rating, Keyword, Categories };

struct FixedReportInfo {
    FixedReport report;
    const char* procedure; // "PrintURL:K_Location"
    const char* title;     // "URLs by Location"
    const char* name;      // the name on the command line: "location"
};

// In the order of the Reports menu.
const std::vector<FixedReportInfo>& fixedReports();
const FixedReportInfo& fixedReportInfo(FixedReport report);
// By its name on the command line or its procedure name, letter case ignored; nothing when unknown.
const FixedReportInfo* findFixedReport(std::string_view name);

ReportLayout fixedReportLayout(FixedReport report);
ReportSource fixedReportSource(FixedReport report);

// The columns of the location reports' rows.
enum LocationColumn : std::size_t { LocationText, DescriptionText, CategoryText, RatingNumber, KeywordText };
// The columns of the categories report's rows.
enum CategoryColumn : std::size_t { CategoryName, CategoryDescription };

} // namespace qv::reports
