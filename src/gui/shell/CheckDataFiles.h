#pragma once

#include "store/Store.h"
#include "store/TableDefinition.h"

#include <QWidget>

#include <vector>

namespace qv::gui {

// The "Check data files" choice: checks each data file in use for damage, showing how far it has
// come, and tells the result in a message box. Returns the files found damaged, whose repair the
// frame offers next; each is owed a check at the next start as well.
std::vector<store::StoreFile> checkDataFiles(QWidget* parent, store::Store& store);

} // namespace qv::gui
