#pragma once

#include <QEvent>

class QWidget;

namespace qv::gui {

// The minimise request that other windows post to the frame (the locations browse after a launch).
// The tray takes it while minimising goes into the tray and hides the frame there, without the
// window system's minimise in between; otherwise the frame minimises itself.
QEvent::Type minimiseRequestType();
void postMinimiseRequest(QWidget* frame);

} // namespace qv::gui
