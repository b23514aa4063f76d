/*
 * Interprets the export choices, which are kept as text, and carries them to and from one section
 * of an ini file. The form, the category choice and the order are worked out from the text at each
 * question, with trailing blanks ignored. read() lays the stored values over those in memory, and
 * write() stores the same seven keys, so a key changed in one must be changed in the other.
 */
#include "export/ExportSettings.h"

#include "shell/Text.h"

#include <utility>
#include <vector>

namespace qv::exporting {
namespace {

bool writesHtml(std::string_view type) {
    // The first letter is enough here: a type beginning with H counts as HTML even when
    // exportFormOf does not know it.
    return (!type.empty() && type.front() == 'H') || exportFormOf(type) == ExportForm::BookmarkFile;
}

} // namespace

ExportForm exportFormOf(std::string_view type) {
    // Beyond trailing blanks the match is exact, letter case included; text that fits no form
    // gives None.
    const auto text = shell::trimRight(type);
    if (text == HtmlTable) {
        return ExportForm::HtmlTable;
    }
    if (text == HtmlSimple) {
        return ExportForm::HtmlSimple;
    }
    if (text == HtmlFrame) {
        return ExportForm::HtmlFrame;
    }
    if (text == Ascii) {
        return ExportForm::Ascii;
    }
    if (text == CommaDelimited) {
        return ExportForm::CommaDelimited;
    }
    if (text == BookmarkFile) {
        return ExportForm::BookmarkFile;
    }
    return ExportForm::None;
}

bool ExportSettings::selectedOnly() const {
    return shell::trimRight(categories) == SelectedCategory;
}

bool ExportSettings::descriptionOrder() const {
    return shell::trimRight(order) == DescriptionOrder;
}

bool ExportSettings::writesDescriptionOrder() const {
    // The order may be set to description while the type takes no list choices; it then stays
    // stored but has no effect here.
    return descriptionOrder() && takesListChoices(exportFormOf(type));
}

ExportSettings ExportSettings::read(const shell::IniFile& ini, const ExportSettings& inMemory) {
    // Starting from a copy keeps the in-memory value of anything not read below.
    ExportSettings settings = inMemory;
    settings.fileName = ini.read(section, "Name", inMemory.fileName);
    settings.type = ini.read(section, "Type", inMemory.type);
    settings.categories = ini.read(section, "Categories", inMemory.categories);
    settings.category = ini.read(section, "Category", inMemory.category);
    // Any number but 0 counts as true.
    settings.siteInfo = ini.readNumber(section, "SiteInfo", inMemory.siteInfo ? 1 : 0) != 0;
    settings.rating = ini.readNumber(section, "Ratings", inMemory.rating ? 1 : 0) != 0;
    settings.order = ini.read(section, "Order", inMemory.order);
    // A blank order becomes the location order, so callers do not get a blank one from here.
    if (shell::trimRight(settings.order).empty()) {
        settings.order = LocationOrder;
    }
    return settings;
}

std::string ExportSettings::withDefaultExtension(std::string_view name, std::string_view type) {
    // A blank name is returned as it is, rather than becoming a bare extension.
    if (name.find('.') != std::string_view::npos || shell::trimRight(name).empty()) {
        return std::string(name);
    }
    // Without a slash rfind gives npos, the largest value, and adding 1 wraps to 0. For "Out/My
    // List" the result is 4: the folder keeps its letter case, the rest is lowered, and an HTML
    // type gives "Out/my list.htm".
    const auto filePart = name.rfind('/') + 1; // 0 without a folder
    return std::string(name.substr(0, filePart)) + shell::toLower(name.substr(filePart)) +
           (writesHtml(type) ? ".htm" : ".txt");
}

std::error_code ExportSettings::write(const shell::IniFile& ini) const {
    // The switches are stored as 1 and 0, the form that readNumber takes back in read().
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"Name", fileName},
        {"Type", type},
        {"Categories", categories},
        {"Category", category},
        {"SiteInfo", siteInfo ? "1" : "0"},
        {"Ratings", rating ? "1" : "0"},
        {"Order", order},
    };
    return ini.write(section, entries);
}

} // namespace qv::exporting
