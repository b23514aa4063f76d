/*
 * Creates entries and prompts without a parent; the form that lays them out becomes their owner
 * once its layout is installed on a widget.
 */
#include "gui/locations/FormControls.h"

#include <QLabel>
#include <QLineEdit>

namespace qv::gui {

QLineEdit* formEntry(const QString& name, int width, const QString& status, bool withTip) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(width);
    edit->setStatusTip(status);
    if (withTip) {
        edit->setToolTip(status);
    }
    return edit;
}

QLabel* formPrompt(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace qv::gui
