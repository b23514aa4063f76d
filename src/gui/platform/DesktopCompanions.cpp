/*
 * Creates the three desktop companions and hands each to the frame as a unique_ptr, so the frame
 * takes over ownership.
 */
#include "gui/platform/DesktopCompanions.h"

#include "gui/platform/FrameHotKeys.h"
#include "gui/platform/SessionEnd.h"
#include "gui/platform/TrayIcon.h"
#include "gui/shell/Main.h"

namespace qv::gui {

void addDesktopCompanions(Main& frame) {
    frame.addCompanion(std::make_unique<TrayIcon>());
    frame.addCompanion(std::make_unique<FrameHotKeys>());
    frame.addCompanion(std::make_unique<SessionEnd>());
}

} // namespace qv::gui
