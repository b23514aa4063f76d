#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>
#include <string_view>

namespace qv::gui {

// The list windows that run once per program: a second start brings the running one forward.
class RunningWindows final {
public:
    // False when `procedure` runs already; the running window is left as it is.
    bool add(std::string procedure, QWidget* window);
    void remove(std::string_view procedure, const QWidget* window);

    QWidget* find(std::string_view procedure) const;
    // Activates the running window of `procedure`, restoring it when minimised. False when none runs.
    bool bringForward(std::string_view procedure) const;

private:
    std::map<std::string, QPointer<QWidget>, std::less<>> m_windows;
};

// Brings `window` (a top-level window or a frame's child window) to the front, restored if minimised.
void activateWindow(QWidget* window);

} // namespace qv::gui
