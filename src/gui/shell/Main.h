#pragma once

#include "gui/shell/FrameCompanion.h"
#include "gui/shell/GetPassword.h"
#include "gui/shell/ProcedureNames.h"
#include "gui/shell/WindowHost.h"
#include "store/Session.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMdiArea;
class QMenu;
class QTimer;

namespace qv::gui {

class DataFileRepair;
class ProgramContext;
class Splash;

// The application frame: the menus and toolbar that start every other window, the multi-document
// area those windows live in, and the status bar with the day, the date and the time.
class Main final : public QMainWindow, public WindowHost {
    Q_OBJECT
public:
    static constexpr const char* procedureName = "Main";
    static constexpr const char* browseProcedure = "BrowseQUORVA";
    // The frame's timer as defined, in hundredths of a second; see statusTimerHundredths().
    static constexpr int definedTimer = 0;
    // The frame's size at its first start, as a share of the screen.
    static constexpr double firstScreenShare = 0.8;

    explicit Main(ProgramContext& context, PasswordPrompt passwordPrompt = &GetPassword::ask);
    ~Main() override;

    // Brings along the tray icon and the hot key; before initialise().
    void addCompanion(std::unique_ptr<FrameCompanion> companion);

    // The frame's start: the options, the start-up password, the remembered place, the splash.
    // False when the password was refused; the frame has closed again then.
    bool initialise();

    QWidget* adopt(QWidget* content, Qt::WindowFlags flags = {}) override;
    QMdiArea* mdiArea() const { return m_mdi; }
    ProgramContext& context() { return m_context; }

    // Status bar zones 1 to 4: menu messages, (free), day and date, time.
    QLabel* statusZone(int zone) const;
    void updateStatusBar();
    // A timer below 1 or above 100 hundredths of a second becomes one second.
    static int statusTimerHundredths(int defined);
    int statusTimerInterval() const;

    Splash* splash() const;
    void startSplash();
    void closeSplash();
    // Sets the minimised windows of the area in a row along its bottom.
    void arrangeIcons();

    QAction* actionFor(const QString& objectName) const;

signals:
    void closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupMenus();
    void setupToolBar();
    void setupStatusBar();
    QMenu* addMenu(const QString& text, const QString& message);
    QAction* addEntry(QMenu* menu, const QString& text, const QString& message, const QString& name);
    QAction* addProcedure(QMenu* menu, const QString& text, const QString& message,
                          const std::string& procedure);
    QAction* addToolButton(const QIcon& icon, const QString& tip, const QString& name);
    void startBackup();
    void openPrintSetup();
    void openAddress(const std::string& target);
    void showHelpForActiveWindow();
    void showActiveStatus();
    bool closeChildWindows();
    bool letGoOf(store::StoreFile file);
    void shutDown();
    void splashEnded();

    ProgramContext& m_context;
    PasswordPrompt m_passwordPrompt;
    store::Session m_session;
    ProcedureNames::Token m_token = 0;
    QMdiArea* m_mdi = nullptr;
    std::array<QLabel*, 4> m_zones{};
    QTimer* m_timer = nullptr;
    QPointer<Splash> m_splash;
    std::vector<std::unique_ptr<FrameCompanion>> m_companions;
    std::unique_ptr<DataFileRepair> m_repair;
    bool m_running = false;
    bool m_closing = false;
};

} // namespace qv::gui
