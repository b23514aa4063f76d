#pragma once

#include "shell/DialogUnits.h"
#include "shell/PositionStore.h"

#include <string_view>
#include <system_error>

class QWidget;

namespace qv::gui {

// Window places are stored in dialog units of the window's own font, so that they mean the same
// size after a font change.
shell::FontMetrics fontMetricsOf(const QWidget* window);

// The window's state as the position store sees it (a top-level window or a frame's child window).
shell::WindowGeometry geometryOf(const QWidget* window, bool resizable);

// Applies the stored place of `procedure` to `window` (not yet shown). True when the window is to open
// maximised; the caller shows it.
bool restorePlacement(const shell::PositionStore& store, std::string_view procedure, QWidget* window,
                      bool resizable);

// Stores the place of `window` under `procedure`; nothing is written while it is maximised,
// minimised or hidden.
[[nodiscard]] std::error_code savePlacement(shell::PositionStore& store, std::string_view procedure,
                                            const QWidget* window, bool resizable);

} // namespace qv::gui
