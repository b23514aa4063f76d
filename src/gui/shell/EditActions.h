#pragma once

class QWidget;

namespace qv::gui {

// The standard clipboard actions on whatever control has the focus.
enum class EditAction { Cut, Copy, Paste };

// True when the focused control took the action.
bool applyEditAction(EditAction action, QWidget* focused);

} // namespace qv::gui
