#pragma once

#include "shell/MessageBox.h"

#include <string>
#include <string_view>

namespace qv::store {

// A category is a name on one line: the lists, the report lines, the export's sections and
// `qv category list` show no more of it. It holds no line break (CR, LF, VT, FF, NEL, U+2028,
// U+2029) and no tab. The Categories table refuses any other name, whichever window or command
// gives it.
bool isCategoryName(std::string_view name);
// What the user is told when a name is refused.
shell::MessageBoxRequest invalidCategoryMessage();

// The name that outside text (a heading, a folder's name) gives a category: every line break or tab
// becomes a blank, a CR LF pair one blank.
std::string oneLineCategoryName(std::string_view text);

} // namespace qv::store
