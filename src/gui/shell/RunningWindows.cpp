/*
 * Keeps one window under each procedure name and brings it forward on request. Guarded pointers
 * make a destroyed window read as not running, even if remove() was never called.
 */
#include "gui/shell/RunningWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace qv::gui {

bool RunningWindows::add(std::string procedure, QWidget* window) {
    if (find(procedure) != nullptr) {
        return false;
    }
    // The key of a destroyed window may still be there, so its entry has to be overwritten.
    m_windows.insert_or_assign(std::move(procedure), QPointer<QWidget>(window));
    return true;
}

void RunningWindows::remove(std::string_view procedure, const QWidget* window) {
    const auto found = m_windows.find(procedure);
    // A window that add() refused must not unregister the running one when it closes, hence the
    // comparison.
    if (found != m_windows.end() && (found->second.isNull() || found->second.data() == window)) {
        m_windows.erase(found);
    }
}

QWidget* RunningWindows::find(std::string_view procedure) const {
    const auto found = m_windows.find(procedure);
    return found == m_windows.end() ? nullptr : found->second.data();
}

bool RunningWindows::bringForward(std::string_view procedure) const {
    auto* window = find(procedure);
    if (window == nullptr) {
        return false;
    }
    activateWindow(window);
    return true;
}

void activateWindow(QWidget* window) {
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->show();
    // A child window is activated through its area, not through the window system.
    if (auto* child = qobject_cast<QMdiSubWindow*>(window); child != nullptr && child->mdiArea() != nullptr) {
        child->mdiArea()->setActiveSubWindow(child);
        child->raise();
        return;
    }
    window->raise();
    window->activateWindow();
}

} // namespace qv::gui
