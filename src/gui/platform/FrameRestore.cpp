#include "gui/platform/FrameRestore.h"

#include <QWidget>

namespace qv::gui {

void restoreFrame(QWidget* frame) {
    if (frame == nullptr) {
        return;
    }
    frame->show();
    frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
    frame->raise();
    frame->activateWindow();
}

void hideFrame(QWidget* frame) {
    if (frame == nullptr) {
        return;
    }
    frame->hide();
}

} // namespace qv::gui
