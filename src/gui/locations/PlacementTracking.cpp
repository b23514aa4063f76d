/*
 * Watches a window's frame through an event filter and saves its place on each move or resize. The
 * tracker is a child of the procedure window, which therefore deletes it.
 */
#include "gui/locations/PlacementTracking.h"

#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/WindowPlacement.h"

#include <QEvent>
#include <QPointer>

namespace qv::gui {
namespace {

class PlacementTracker final : public QObject {
public:
    explicit PlacementTracker(ProcedureWindow& window)
        : QObject(&window)
        , m_window(&window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        // Events that come before the window runs or while its frame is hidden are passed over, so
        // they cannot overwrite the stored place.
        if ((type == QEvent::Move || type == QEvent::Resize) && m_window && m_window->isRunning() &&
            watched == m_window->frameWindow() && m_window->frameWindow()->isVisible()) {
            (void)savePlacement(m_window->context().positions(), m_window->procedure(),
                                m_window->frameWindow(), m_window->isResizable());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<ProcedureWindow> m_window;
};

} // namespace

void savePlacementWhenMoved(ProcedureWindow& window) {
    window.frameWindow()->installEventFilter(new PlacementTracker(window));
}

} // namespace qv::gui
