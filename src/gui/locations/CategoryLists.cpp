/*
 * Builds the list formats and table sources for the category windows. Each source joins a table
 * with its field columns, a sort order and a locator field; the fragment and location sources are
 * also limited to one category through a range record with just that field set. The fields must
 * come in the order of the columns in the format that the caller pairs with the source.
 */
#include "gui/locations/CategoryLists.h"

#include "gui/shell/QtStrings.h"
#include "gui/shell/TableListSource.h"
#include "store/RecordLayout.h"
#include "store/Table.h"

#include <stdexcept>

namespace qv::gui {
namespace {

using store::LocationsRecord;

// Turns a field name into a list column. The match is exact: "Rating" gives a number column, while
// "rating" throws like a name that is not listed here.
ListField<LocationsRecord> locationField(const std::string& name) {
    if (name == "Location") {
        return textField(&LocationsRecord::Location);
    }
    if (name == "Description") {
        return textField(&LocationsRecord::Description);
    }
    if (name == "Category") {
        return textField(&LocationsRecord::Category);
    }
    if (name == "Rating") {
        return numberField(&LocationsRecord::Rating);
    }
    if (name == "Keyword") {
        return textField(&LocationsRecord::Keyword);
    }
    throw std::invalid_argument("no list column for " + name);
}

} // namespace

// A format that does not parse gives a default ListFormat, with no error to the caller.
shell::ListFormat categoryListFormat(const QString& format) {
    auto parsed = shell::ListFormat::parse(toStd(format));
    return parsed ? *parsed : shell::ListFormat{};
}

std::unique_ptr<ListSource> categoryListSource(store::Session& session) {
    auto source = std::make_unique<TableListSource<store::CategoriesRecord>>(
        session.categories(),
        std::vector<ListField<store::CategoriesRecord>>{textField(&store::CategoriesRecord::Category),
                                                        textField(&store::CategoriesRecord::Description)});
    source->setOrder(store::CategoriesKeys::K_Category);
    source->setLocator("Category");
    return source;
}

// CategoryForm casts this source and the one for locations back to their concrete types to move
// the range while a name is typed, so a different type here would stop that.
std::unique_ptr<ListSource> fragmentListSource(store::Session& session, const std::string& category) {
    auto source = std::make_unique<TableListSource<store::CatHtmlRecord>>(
        session.catHtml(),
        std::vector<ListField<store::CatHtmlRecord>>{textField(&store::CatHtmlRecord::TypeOfHTML)});
    source->setOrder(store::CatHtmlKeys::KeyCategoryHTML);
    store::CatHtmlRecord range;
    range.Category = category;
    source->setRange(range, 1);
    source->setLocator("TypeOfHTML");
    return source;
}

std::unique_ptr<ListSource> categoryLocationsSource(store::Session& session, const std::string& category,
                                                    const std::vector<std::string>& columns) {
    std::vector<ListField<LocationsRecord>> fields;
    for (const auto& column : columns) {
        fields.push_back(locationField(column));
    }
    auto source = std::make_unique<TableListSource<LocationsRecord>>(session.locations(), std::move(fields));
    source->setOrder(store::LocationsKeys::K_Category);
    LocationsRecord range;
    range.Category = category;
    source->setRange(range, 1);
    source->setLocator("Description");
    return source;
}

} // namespace qv::gui
