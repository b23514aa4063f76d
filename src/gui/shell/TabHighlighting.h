#pragma once

#include <QColor>

class QTabWidget;
class QWidget;

namespace qv::gui {

// Captions of tabs that are not selected are shown in this grey.
inline const QColor unselectedTabColor{0xA3, 0xA3, 0xA3};

// Greys the captions of the unselected tabs of every sheet in `window` and keeps them so as the
// selection changes. Sheets whose property "wizard" is true are left alone.
void setUpTabHighlighting(QWidget* window);

void refreshTabHighlighting(QTabWidget* sheet);

} // namespace qv::gui
