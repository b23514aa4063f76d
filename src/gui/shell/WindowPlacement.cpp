/*
 * Converts between a window's pixel geometry and the stored dialog units, and fits windows into
 * the room they have. The same functions serve top-level windows, measured against a screen, and
 * child windows, measured against the viewport of their multi-document area. Restoring moves and
 * resizes first and calls keepInside last, because a stored place may no longer fit. Saving reads
 * the geometry back through the same font metrics, so both directions use one scale.
 */
#include "gui/shell/WindowPlacement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace qv::gui {
namespace {

// The screen under the window's centre comes first, so a window across two monitors belongs to the
// one that holds its middle. screenAt gives null when that point is on no screen, and then the
// window's own or the primary screen is used.
const QScreen* screenOf(const QWidget* window) {
    if (const auto* screen = QGuiApplication::screenAt(window->geometry().center())) {
        return screen;
    }
    return window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
}

// The frame a top-level window has around its content: known once it has been shown, else the title
// bar the window manager will add, guessed from the style.
QMargins frameMarginsOf(const QWidget* window) {
    // The geometry of a child window already includes its title bar and borders, so nothing is
    // added for it.
    if (!window->isWindow()) {
        return {};
    }
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins known(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
    // Margins that are all zero mean "not known yet" only before the window is shown; a visible
    // window with none really has no frame.
    if (!known.isNull() || window->isVisible()) {
        return known;
    }
    constexpr int border = 4;
    return {border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border};
}

// Where `start` must go so that `length` lies inside [low, low + room); the low edge wins when it
// cannot.
int clampedStart(int start, int length, int low, int room) {
    // With low 0 and room 1920, a length of 400 moves start 1900 back to 1520. A length of 2000
    // gives -80, which the low edge raises to 0, so the title bar's end stays in view.
    return std::max(low, std::min(start, low + room - length));
}

} // namespace

QRect availableArea(const QWidget* window) {
    if (const auto* child = qobject_cast<const QMdiSubWindow*>(window); child && child->mdiArea()) {
        // Child windows are positioned relative to the viewport, so its rectangle is in the same
        // coordinates as their x and y.
        return child->mdiArea()->viewport()->rect();
    }
    const auto* screen = screenOf(window);
    return screen != nullptr ? screen->availableGeometry() : QRect(window->pos(), window->size());
}

void keepInside(QWidget* window) {
    const QRect area = availableArea(window);
    if (area.isEmpty()) {
        return;
    }
    const QMargins margins = frameMarginsOf(window);
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    // The minimum is applied last and therefore wins. In an area 1000 wide with 8 of frame, a
    // width of 1200 becomes 992, but a minimum of 1100 keeps it at 1100, and the window then
    // starts at the area's left edge.
    const QSize fitting = window->size().boundedTo(area.size() - frame).expandedTo(minimum);
    if (fitting != window->size()) {
        window->resize(fitting);
    }
    // The position of a top-level window is that of its frame.
    const QSize outer = window->size() + frame;
    const QPoint place(clampedStart(window->x(), outer.width(), area.left(), area.width()),
                       clampedStart(window->y(), outer.height(), area.top(), area.height()));
    if (place != window->pos()) {
        window->move(place);
    }
}

void growToContent(QWidget* window, QSize contentSize) {
    QSize wanted = window->size().expandedTo(window->sizeHint());
    // The default QSize is invalid and means that the content asked for nothing.
    if (contentSize.isValid()) {
        // A child window's frame: its title bar and borders around the content.
        const auto* child = qobject_cast<const QMdiSubWindow*>(window);
        // The difference of the two size hints is what the child window adds around its content.
        const QSize frame = child != nullptr && child->widget() != nullptr
                                ? child->sizeHint() - child->widget()->sizeHint()
                                : QSize(0, 0);
        wanted = wanted.expandedTo(contentSize + frame);
    }
    wanted = wanted.boundedTo(availableArea(window).size()).expandedTo(window->minimumSizeHint());
    if (wanted != window->size()) {
        window->resize(wanted);
    }
}

void placeShareOfScreen(QWidget* window, double share) {
    const QRect area = availableArea(window);
    const QSize size(static_cast<int>(area.width() * share), static_cast<int>(area.height() * share));
    window->resize(size.expandedTo(window->minimumSizeHint()));
    // This centres the window without its frame; keepInside then corrects the place if the frame
    // reaches over an edge.
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    keepInside(window);
}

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
    // For a top-level window x and y count the frame while width and height do not; move and
    // resize in restorePlacement take them the same way.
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
    // Each stored value is optional, and one that is absent keeps the window's present value.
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
    keepInside(window);
    return stored->maximized;
}

std::error_code savePlacement(shell::PositionStore& store, std::string_view procedure, const QWidget* window,
                              bool resizable) {
    return store.save(procedure, geometryOf(window, resizable));
}

} // namespace qv::gui
