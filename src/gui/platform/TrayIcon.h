#pragma once

#include "gui/shell/FrameCompanion.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;
class QTimer;

namespace qv::gui {

// The program's icon in the tray for the whole run: a double-click brings the frame back, the
// right button opens the tray menu, and minimising the frame hides it into the tray unless the
// option NoTray is set. The icon comes back when the tray panel is started again.
class TrayIcon final : public QObject, public FrameCompanion {
    Q_OBJECT
public:
    static constexpr const char* Tip = "Quorvane Pro";
    static constexpr const char* NewLocationProcedure = "Wizard:NewURL";

    TrayIcon();
    ~TrayIcon() override;

    void frameOpened(Main& frame) override;
    void frameStarted(Main& frame) override;
    void frameClosing(Main& frame) override;

    QSystemTrayIcon* icon() const { return m_icon.get(); }
    QMenu* menu() const { return m_menu.get(); }
    bool minimisesToTray() const { return m_watching; }

    // The tray's actions, also for tests.
    void activated(QSystemTrayIcon::ActivationReason reason);
    void updateMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    QAction* addItem(const QIcon& picture, const QString& text, const QString& name);
    void addNewLocation();
    void exitProgram();
    void watchTray();

    QPointer<Main> m_frame;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_restore = nullptr;
    QTimer* m_trayWatch = nullptr;
    bool m_trayAvailable = false;
    bool m_watching = false;
};

} // namespace qv::gui
