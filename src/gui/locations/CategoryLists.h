#pragma once

#include "gui/shell/ListSource.h"
#include "shell/ListFormat.h"
#include "store/Session.h"

#include <QString>

#include <memory>
#include <string>

namespace qv::gui {

// The list formats and sources that the category windows share.
shell::ListFormat categoryListFormat(const QString& format);

// Categories in name order, typing jumps on the name; columns: name, description.
std::unique_ptr<ListSource> categoryListSource(store::Session& session);
// The fragments of one category, in type order; column: the type.
std::unique_ptr<ListSource> fragmentListSource(store::Session& session, const std::string& category);

// The locations of one category in category order; `columns` are field names ("Description",
// "Location", "Rating", ...), typing jumps on the description.
std::unique_ptr<ListSource> categoryLocationsSource(store::Session& session, const std::string& category,
                                                    const std::vector<std::string>& columns);

} // namespace qv::gui
