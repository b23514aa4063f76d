#pragma once

namespace qv::gui {

class ProcedureWindow;

// Stores the window's place every time it is moved or resized, not only when it closes.
void savePlacementWhenMoved(ProcedureWindow& window);

} // namespace qv::gui
