#pragma once

#include "gui/shell/WindowHost.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

namespace qv::test {

// A multi-document area as the frame has one, for windows tested without the frame.
class MdiHost final : public gui::WindowHost {
public:
    MdiHost() {
        m_area.resize(900, 700);
        m_area.show();
        m_area.activateWindow();
    }
    // The area's window is the active one, so that focus goes where the windows put it.
    bool waitActive() { return QTest::qWaitForWindowActive(&m_area); }
    QWidget* adopt(QWidget* content, Qt::WindowFlags flags = {}) override {
        auto* child = m_area.addSubWindow(content, flags);
        child->setAttribute(Qt::WA_DeleteOnClose);
        return child;
    }
    QMdiArea& area() { return m_area; }
    // The running window whose content is of type W, if any.
    template <class W> W* window() const {
        for (auto* child : m_area.subWindowList()) {
            if (auto* content = qobject_cast<W*>(child->widget());
                content != nullptr && content->isRunning()) {
                return content;
            }
        }
        return nullptr;
    }

private:
    QMdiArea m_area;
};

} // namespace qv::test
