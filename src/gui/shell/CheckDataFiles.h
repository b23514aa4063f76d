#pragma once

#include "store/Store.h"

#include <QWidget>

namespace qv::gui {

// The "Check data files" choice: checks each data file in use for damage, showing how far it has
// come, and tells the result in a message box. A file found damaged is owed a check: its keys are
// rebuilt from the records when the program next starts, before any window has the file open.
void checkDataFiles(QWidget* parent, store::Store& store);

} // namespace qv::gui
