#include "gui/shell/WindowPlacement.h"

#include <QFontMetrics>
#include <QWidget>

namespace qv::gui {

shell::FontMetrics fontMetricsOf(const QWidget* window) {
    const QFontMetrics metrics(window->font());
    return {metrics.averageCharWidth(), metrics.height()};
}

shell::WindowGeometry geometryOf(const QWidget* window, bool resizable) {
    const auto metrics = fontMetricsOf(window);
    shell::WindowGeometry geometry;
    geometry.maximized = window->isMaximized();
    geometry.minimized = window->isMinimized();
    geometry.hidden = !window->isVisible();
    geometry.x = shell::pixelsToDialogX(window->x(), metrics);
    geometry.y = shell::pixelsToDialogY(window->y(), metrics);
    geometry.width = shell::pixelsToDialogX(window->width(), metrics);
    geometry.height = shell::pixelsToDialogY(window->height(), metrics);
    geometry.resizable = resizable;
    return geometry;
}

bool restorePlacement(const shell::PositionStore& store, std::string_view procedure, QWidget* window,
                      bool resizable) {
    const auto stored = store.restore(procedure);
    if (!stored) {
        return false;
    }
    const auto metrics = fontMetricsOf(window);
    if (stored->x || stored->y) {
        const int x = stored->x ? shell::dialogToPixelsX(*stored->x, metrics) : window->x();
        const int y = stored->y ? shell::dialogToPixelsY(*stored->y, metrics) : window->y();
        window->move(x, y);
    }
    if (resizable && (stored->width || stored->height)) {
        const int width = stored->width ? shell::dialogToPixelsX(*stored->width, metrics) : window->width();
        const int height =
            stored->height ? shell::dialogToPixelsY(*stored->height, metrics) : window->height();
        window->resize(width, height);
    }
    return stored->maximized;
}

std::error_code savePlacement(shell::PositionStore& store, std::string_view procedure, const QWidget* window,
                              bool resizable) {
    return store.save(procedure, geometryOf(window, resizable));
}

} // namespace qv::gui
