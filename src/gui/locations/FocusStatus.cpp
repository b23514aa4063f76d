#include "gui/locations/FocusStatus.h"

#include <QApplication>
#include <QStatusTipEvent>
#include <QWidget>

namespace qv::gui {

void showStatusOnFocus(QWidget* window) {
    QObject::connect(qApp, &QApplication::focusChanged, window, [window](QWidget*, QWidget* now) {
        // A combo box's entry carries no text of its own; the combo box does.
        for (QWidget* widget = now; widget != nullptr && widget != window; widget = widget->parentWidget()) {
            if (!widget->statusTip().isEmpty()) {
                QStatusTipEvent tip(widget->statusTip());
                QCoreApplication::sendEvent(widget, &tip);
                return;
            }
        }
    });
}

} // namespace qv::gui
