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

// The minimised state is dropped only when the frame comes back: dropping it first would map the
// window again on X11, and the hide would then race the window manager.
void hideFrame(QWidget* frame) {
    if (frame == nullptr) {
        return;
    }
    frame->hide();
}

} // namespace qv::gui
