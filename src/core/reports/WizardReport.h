#pragma once

#include "reports/FilterResult.h"
#include "reports/LocationFilter.h"
#include "reports/ReportLayout.h"
#include "reports/ReportOrder.h"
#include "reports/ReportSource.h"
#include "reports/TextMeasure.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {
class IniFile;
}

namespace qv::reports {

// A field that the report wizard can print as a column.
struct WizardField {
    int control;             // the report control that prints it
    const char* name;        // "URL:LastVisit"
    const char* description; // "Last Visit"
    bool numeric;
    int width; // of its column; 0 for the text block that takes a whole line
    ReportColumn::Format format;
    std::size_t maxCharacters;
};

// In the order of their descriptions, as the wizard offers them.
const std::vector<WizardField>& wizardFields();
// By field name or description, letter case ignored; nothing when unknown.
const WizardField* findWizardField(std::string_view name);

// Names separated by commas, the blanks around them dropped, empty ones left out.
std::vector<std::string> columnList(std::string_view text);

// The wizard's choices, remembered in section "ReportWizard" of QUORVA.INI.
struct WizardChoices {
    static constexpr const char* Section = "ReportWizard";
    static constexpr std::size_t ReportTextLength = 40;

    std::vector<std::string> columns{"URL:Location", "URL:Description", "URL:Category", "URL:Rating"};
    std::string order = "UPPER(URL:Location)";
    std::string reportText;
    std::string query;

    static WizardChoices read(const shell::IniFile& ini);
    [[nodiscard]] bool write(const shell::IniFile& ini) const;
    // The chosen fields that exist, in the chosen order.
    std::vector<const WizardField*> fields() const;
};

inline constexpr const char* WizardReportTitle = "Internet Locations (URLs)";

// The page layout for the chosen columns: the columns left to right in their order, a row going on
// on a further line where the band's width runs out, a text block on a line of its own. The page
// header holds the title, `date`, the page number, the report text and the column headings.
ReportLayout wizardLayout(const std::vector<const WizardField*>& fields, std::string_view reportText,
                          const std::string& date, const TextMeasure& measure);
// The locations that `filter` lets through, in the order of `terms` (location order without terms).
ReportSource wizardSource(const std::vector<const WizardField*>& fields, const LocationFilter& filter,
                          const std::vector<OrderTerm>& terms);

// The texts of the report's progress window and messages, read from section "DISPLAY STRINGS 2.0" of
// CPCSRPTS.INI, each with its default; "|" in them separates lines.
struct PreviewTexts {
    static constexpr const char* FileName = "CPCSRPTS.INI";

    std::string progressTitle = "Generating Report";
    std::string percentText = "% Completed";
    std::string recordsText = "Records Read";
    std::string userText;
    std::string cancelTitle = "Question";
    std::string cancelText = "Are you sure you want to CANCEL this Report?";
    std::string partialTitle = "Question";
    std::string partialText = "Report Cancellation Requested!||Preview Report generated so far?";
    std::string nothingToPreviewTitle = "NOTE...";
    std::string nothingToPreviewText = "Nothing to Preview.";
    std::string nothingToPrintTitle = "NOTE...";
    std::string nothingToPrintText = "Nothing to Print.";

    static PreviewTexts read(const shell::IniFile& ini);
    // "|" as line breaks.
    static std::string lines(std::string_view text);
};

} // namespace qv::reports
