#include "gui/shell/WindowMenu.h"

#include "gui/shell/RunningWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr const char* ListedProperty = "openWindowEntry";

// "&1 Browse Locations": the first nine windows get a digit to choose them by.
QString entryText(int number, const QString& title) {
    QString escaped = title;
    escaped.replace(u'&', u"&&"_s);
    return number <= 9 ? u"&%1 %2"_s.arg(number).arg(escaped) : u"%1 %2"_s.arg(number).arg(escaped);
}

void refreshList(QMenu* menu, QMdiArea* area) {
    for (auto* action : menu->actions()) {
        if (action->property(ListedProperty).toBool()) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    const auto windows = area->subWindowList(QMdiArea::CreationOrder);
    int number = 0;
    for (auto* window : windows) {
        if (window->isHidden()) {
            continue;
        }
        if (number == 0) {
            menu->addSeparator()->setProperty(ListedProperty, true);
        }
        auto* entry = menu->addAction(entryText(++number, window->windowTitle()));
        entry->setProperty(ListedProperty, true);
        entry->setObjectName(u"openWindow"_s + QString::number(number));
        entry->setCheckable(true);
        entry->setChecked(window == area->activeSubWindow());
        QObject::connect(entry, &QAction::triggered, area, [guard = QPointer<QMdiSubWindow>(window)] {
            if (guard) {
                activateWindow(guard);
            }
        });
    }
}

} // namespace

void addOpenWindowsList(QMenu* menu, QMdiArea* area) {
    QObject::connect(menu, &QMenu::aboutToShow, area, [menu, area] { refreshList(menu, area); });
}

// Every window that can be worked in goes above every window that waits for a form, in the order
// they were stacked, and the active one on top.
void keepFormsAboveCallers(QMdiArea* area) {
    for (auto* window : area->subWindowList(QMdiArea::StackingOrder)) {
        if (window->widget() != nullptr && window->widget()->isEnabled()) {
            window->raise();
        }
    }
    if (auto* active = area->activeSubWindow()) {
        active->raise();
    }
}

} // namespace qv::gui
