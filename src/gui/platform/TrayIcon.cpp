#include "gui/platform/TrayIcon.h"

#include "gui/platform/FrameRestore.h"
#include "gui/shell/FrameRequests.h"
#include "gui/shell/Icons.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProgramContext.h"

#include <QEvent>
#include <QMdiArea>
#include <QMenu>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// How often the tray panel is looked for: a panel that was started again has an empty tray.
constexpr int TrayWatchMilliseconds = 1000;

} // namespace

TrayIcon::TrayIcon()
    : m_trayWatch(new QTimer(this)) {
    m_trayWatch->setInterval(TrayWatchMilliseconds);
    connect(m_trayWatch, &QTimer::timeout, this, &TrayIcon::watchTray);
}

TrayIcon::~TrayIcon() = default;

// Added before the start-up password is asked for; if there is no tray, the frame works without it.
void TrayIcon::frameOpened(Main& frame) {
    m_frame = &frame;
    m_icon = std::make_unique<QSystemTrayIcon>(frame.windowIcon());
    m_icon->setObjectName(u"trayIcon"_s);
    m_icon->setToolTip(QString::fromLatin1(Tip).left(63));
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    m_icon->show();
    m_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    m_trayWatch->start();
}

void TrayIcon::frameStarted(Main& frame) {
    buildMenu();
    m_watching = frame.context().options().noTray != 1;
    if (m_watching) {
        frame.installEventFilter(this);
    }
}

void TrayIcon::frameClosing(Main& frame) {
    if (m_watching) {
        frame.removeEventFilter(this);
        m_watching = false;
    }
    m_trayWatch->stop();
    if (m_icon) {
        m_icon->hide();
        m_icon.reset();
    }
    m_menu.reset();
    m_frame = nullptr;
}

QAction* TrayIcon::addItem(const QIcon& picture, const QString& text, const QString& name) {
    auto* action = m_menu->addAction(picture, text);
    action->setObjectName(name);
    return action;
}

void TrayIcon::buildMenu() {
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(u"trayMenu"_s);
    connect(addItem(icons::grabUrl(), u"Add New URL..."_s, u"AddNewURL"_s), &QAction::triggered, this,
            &TrayIcon::addNewLocation);
    m_menu->addSeparator();
    m_restore = addItem(icons::restoreWindow(), u"Restore"_s, u"Restore"_s);
    connect(m_restore, &QAction::triggered, this, [this] { restoreFrame(m_frame); });
    m_menu->addSeparator();
    connect(addItem(icons::help(), u"Help"_s, u"Help"_s), &QAction::triggered, this, [this] {
        if (m_frame) {
            m_frame->actionFor(u"helpContents"_s)->trigger();
        }
    });
    m_menu->addSeparator();
    connect(addItem(icons::exit(), u"E&xit"_s, u"Exit"_s), &QAction::triggered, this, &TrayIcon::exitProgram);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayIcon::updateMenu);
    m_icon->setContextMenu(m_menu.get());
}

void TrayIcon::updateMenu() {
    if (m_restore && m_frame) {
        m_restore->setEnabled(m_frame->isHidden() || m_frame->isMinimized());
    }
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
        restoreFrame(m_frame);
    }
}

// The wizard opens in the frame once the frame is back.
void TrayIcon::addNewLocation() {
    restoreFrame(m_frame);
    QTimer::singleShot(0, this, [this] {
        if (m_frame) {
            m_frame->context().openProcedure(NewLocationProcedure);
        }
    });
}

// The frame's close may ask about open windows: it comes back first, so that the questions show.
void TrayIcon::exitProgram() {
    if (!m_frame) {
        return;
    }
    if (m_frame->isHidden() && !m_frame->mdiArea()->subWindowList().isEmpty()) {
        restoreFrame(m_frame);
    }
    QMetaObject::invokeMethod(
        m_frame, [frame = m_frame] { frame->close(); }, Qt::QueuedConnection);
}

// A tray panel that comes back has lost the icon: it is shown to it again.
void TrayIcon::watchTray() {
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available && !m_trayAvailable && m_icon) {
        m_icon->hide();
        m_icon->show();
    }
    m_trayAvailable = available;
}

// Minimising the frame from its title bar hides it into the tray, once the window system has
// finished minimising it; a minimise request (the locations browse after a launch) hides it at once,
// so that no minimise of the window system is still on its way when the frame comes back. Without a
// tray the frame is minimised.
bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_frame && event->type() == minimiseRequestType() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        hideFrame(m_frame);
        return true;
    }
    if (watched == m_frame && event->type() == QEvent::WindowStateChange && m_frame->isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        QTimer::singleShot(0, this, [this] {
            if (m_frame && m_frame->isMinimized()) {
                hideFrame(m_frame);
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv::gui
