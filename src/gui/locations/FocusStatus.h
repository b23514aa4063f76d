#pragma once

class QWidget;

namespace qv::gui {

// The control that has the focus in `window` shows its status text in the frame's status bar, as
// the mouse pointer over it would.
void showStatusOnFocus(QWidget* window);

} // namespace qv::gui
