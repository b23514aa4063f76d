#pragma once

#include "shell/IniFile.h"

#include <string>
#include <string_view>
#include <system_error>

namespace qv::exporting {

// The export types, as the window's radio buttons give them.
inline constexpr const char* HtmlTable = "HTML - Table";
inline constexpr const char* HtmlSimple = "HTML - Simple";
inline constexpr const char* HtmlFrame = "HTML - Frame";
inline constexpr const char* Ascii = "ASCII";
inline constexpr const char* CommaDelimited = "Comma-Delimited";
inline constexpr const char* BookmarkFile = "Bookmark File";

inline constexpr const char* AllCategories = "All";
inline constexpr const char* SelectedCategory = "Selected";

inline constexpr const char* LocationOrder = "Location";
inline constexpr const char* DescriptionOrder = "Description";

enum class ExportForm { None, HtmlTable, HtmlSimple, HtmlFrame, Ascii, CommaDelimited, BookmarkFile };

// An unknown type (blank included) is no form: the run writes nothing.
ExportForm exportFormOf(std::string_view type);
// The site-list forms that carry the categories' fragments.
inline bool isHtml(ExportForm form) {
    return form == ExportForm::HtmlTable || form == ExportForm::HtmlSimple || form == ExportForm::HtmlFrame;
}
// The bookmark file writes every category's folder in its own order, with the site information;
// the order, site-information and rating choices do not apply to it.
inline bool takesListChoices(ExportForm form) {
    return form != ExportForm::BookmarkFile;
}

// What one export writes. The export window keeps these for the program run and in QUORVA.INI.
struct ExportSettings {
    static constexpr const char* section = "Export";

    std::string fileName;
    std::string type;
    std::string categories;
    std::string category;
    bool siteInfo = false;
    bool rating = false;
    std::string order = LocationOrder;
    // "<body>" on the category pages of a frame set; off only when BodyInFrame is 1.
    bool body = true;

    bool selectedOnly() const;
    bool descriptionOrder() const;
    // The description order where the type takes it (the bookmark file has its own order).
    bool writesDescriptionOrder() const;

    // The seven entries of section "Export", each defaulting to the value in `inMemory`; a blank
    // order is "Location". The body flag is not an entry of this section and is kept.
    static ExportSettings read(const shell::IniFile& ini, const ExportSettings& inMemory);
    [[nodiscard]] std::error_code write(const shell::IniFile& ini) const;

    static bool bodyFlag(long bodyInFrame) { return bodyInFrame != 1; }

    // A name typed without a full stop gets ".htm" for the types that write HTML (those beginning
    // with "H", and the bookmark file), else ".txt", and its file part is turned to lower case; the folders
    // are kept as typed, since they name other folders in another case. A name with a full stop, or a blank
    // one, stays as it is.
    static std::string withDefaultExtension(std::string_view name, std::string_view type);
};

} // namespace qv::exporting
