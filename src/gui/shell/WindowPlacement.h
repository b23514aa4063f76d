#pragma once

#include "shell/DialogUnits.h"
#include "shell/PositionStore.h"

#include <QSize>

#include <string_view>
#include <system_error>

class QRect;
class QWidget;

namespace qv::gui {

// Window places are stored in dialog units of the window's own font, so that they mean the same
// size after a font change.
shell::FontMetrics fontMetricsOf(const QWidget* window);

// The window's state as the position store sees it (a top-level window or a frame's child window).
shell::WindowGeometry geometryOf(const QWidget* window, bool resizable);

// The room a window has: its screen's work area for a top-level window, the frame's area for a child.
QRect availableArea(const QWidget* window);

// Moves `window` so that it lies whole inside its available area, shrinking it first where it is
// larger (never below its minimum size). A window closed on a larger screen or another monitor, or
// placed beside a frame that has become smaller, comes back where the user can reach it.
void keepInside(QWidget* window);

// A window's first size: at least what its content needs and `contentSize` (the size the content
// asked for, if any), within its available area.
void growToContent(QWidget* window, QSize contentSize = {});

// Gives a window without a remembered place `share` of its screen's work area, centred there.
void placeShareOfScreen(QWidget* window, double share);

// Applies the stored place of `procedure` to `window` (not yet shown), kept inside its available
// area; without one the window stays where it is. True when the window is to open maximised; the caller shows
// it.
bool restorePlacement(const shell::PositionStore& store, std::string_view procedure, QWidget* window,
                      bool resizable);

// Stores the place of `window` under `procedure`; nothing is written while it is maximised,
// minimised or hidden.
[[nodiscard]] std::error_code savePlacement(shell::PositionStore& store, std::string_view procedure,
                                            const QWidget* window, bool resizable);

} // namespace qv::gui
