#pragma once

namespace qv::gui {

class Main;

// The frame's place on the desktop: the tray icon, the hot key and the end of the desktop session.
void addDesktopCompanions(Main& frame);

} // namespace qv::gui
