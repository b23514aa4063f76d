#pragma once

class QMdiArea;
class QMenu;

namespace qv::gui {

// The open child windows at the end of the Window menu, the active one checked; choosing one
// activates it.
void addOpenWindowsList(QMenu* menu, QMdiArea* area);

// After Tile or Cascade a form stays above the window that waits for it.
void keepFormsAboveCallers(QMdiArea* area);

} // namespace qv::gui
