/*
 * Colours the tab captions of a window's sheets by selection, once at setup and again on each
 * change of the current tab.
 */
#include "gui/shell/TabHighlighting.h"

#include <QTabBar>
#include <QTabWidget>

namespace qv::gui {
namespace {

constexpr const char* highlightedProperty = "qvTabHighlighting";

} // namespace

void refreshTabHighlighting(QTabWidget* sheet) {
    auto* bar = sheet->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        // An invalid QColor makes the tab bar use its normal text colour again.
        bar->setTabTextColor(i, i == bar->currentIndex() ? QColor() : unselectedTabColor);
    }
}

void setUpTabHighlighting(QWidget* window) {
    for (auto* sheet : window->findChildren<QTabWidget*>()) {
        if (sheet->property("wizard").toBool()) {
            continue;
        }
        // The property marks a connected sheet, so a repeated call for the same window refreshes
        // the colours without connecting twice.
        if (!sheet->property(highlightedProperty).toBool()) {
            sheet->setProperty(highlightedProperty, true);
            QObject::connect(sheet, &QTabWidget::currentChanged, sheet,
                             [sheet] { refreshTabHighlighting(sheet); });
        }
        refreshTabHighlighting(sheet);
    }
}

} // namespace qv::gui
