/*
 * Passes a clipboard action to the focused widget by trying the known kinds of editor in turn.
 * Each match ends in the apply() template, which refuses to cut or paste in a read-only field.
 */
#include "gui/shell/EditActions.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace qv::gui {
namespace {

// The Qt editors share these method names but no base class that declares them, hence the
// template. readOnly is passed separately because a spin box holds that flag itself, not in its
// inner line edit.
template <class Edit> bool apply(EditAction action, Edit* edit, bool readOnly) {
    switch (action) {
    case EditAction::Cut:
        if (readOnly) {
            return false;
        }
        edit->cut();
        return true;
    case EditAction::Copy:
        // Copying is allowed in read-only fields and counts as taken even when nothing is
        // selected.
        edit->copy();
        return true;
    case EditAction::Paste:
        if (readOnly) {
            return false;
        }
        edit->paste();
        return true;
    }
    return false;
}

} // namespace

bool applyEditAction(EditAction action, QWidget* focused) {
    if (focused == nullptr) {
        return false;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) {
        return apply(action, edit, edit->isReadOnly());
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focused)) {
        return apply(action, edit, edit->isReadOnly());
    }
    if (auto* edit = qobject_cast<QTextEdit*>(focused)) {
        return apply(action, edit, edit->isReadOnly());
    }
    // A combo box that is not editable has no line edit, so it falls through and the action is
    // refused.
    if (auto* combo = qobject_cast<QComboBox*>(focused); combo != nullptr && combo->lineEdit() != nullptr) {
        return apply(action, combo->lineEdit(), combo->lineEdit()->isReadOnly());
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focused)) {
        // A spin box keeps its entry to itself; the entry is its only child line edit.
        if (auto* edit = spin->findChild<QLineEdit*>()) {
            return apply(action, edit, spin->isReadOnly());
        }
    }
    return false;
}

} // namespace qv::gui
