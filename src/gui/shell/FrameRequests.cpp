/*
 * Posts the minimise request as a custom event; its type is registered once, so poster and
 * receiver compare the same value.
 */
#include "gui/shell/FrameRequests.h"

#include <QCoreApplication>
#include <QWidget>

namespace qv::gui {

QEvent::Type minimiseRequestType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void postMinimiseRequest(QWidget* frame) {
    if (frame != nullptr) {
        QCoreApplication::postEvent(frame, new QEvent(minimiseRequestType()));
    }
}

} // namespace qv::gui
