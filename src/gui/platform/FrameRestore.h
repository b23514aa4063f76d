#pragma once

class QWidget;

namespace qv::gui {

// Brings the frame back from the tray or from the taskbar, as it was (maximised stays maximised),
// in front of the other windows of the desktop.
void restoreFrame(QWidget* frame);

// Hides the frame into the tray: it leaves the taskbar and comes back by the tray or the hot key.
void hideFrame(QWidget* frame);

} // namespace qv::gui
