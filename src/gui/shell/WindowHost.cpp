/*
 * Turns the content widget itself into a parentless top-level window that closing deletes.
 */
#include "gui/shell/WindowHost.h"

#include <QWidget>

namespace qv::gui {

QWidget* TopLevelHost::adopt(QWidget* content, Qt::WindowFlags flags) {
    content->setParent(nullptr, Qt::Window | flags);
    content->setAttribute(Qt::WA_DeleteOnClose);
    return content;
}

} // namespace qv::gui
