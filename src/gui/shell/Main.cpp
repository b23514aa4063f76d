#include "gui/shell/Main.h"

#include "gui/shell/DataFileKey.h"
#include "gui/shell/DataFileRepair.h"
#include "gui/shell/FrameKeyboard.h"
#include "gui/shell/FrameRequests.h"
#include "gui/shell/HelpViewer.h"
#include "gui/shell/Icons.h"
#include "gui/shell/OlderDataQuestion.h"
#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/SearchIndexBuild.h"
#include "gui/shell/Splash.h"
#include "gui/shell/StoreFormatProgress.h"
#include "gui/shell/WindowPlacement.h"
#include "shell/Dates.h"
#include "store/HeldLocks.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QProcess>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr const char* backupProgram = "vemmora";
constexpr auto LockWatchInterval = std::chrono::seconds(3);

} // namespace

Main::Main(ProgramContext& context, PasswordPrompt passwordPrompt)
    : m_context(context)
    , m_passwordPrompt(std::move(passwordPrompt))
    , m_session(context.store())
    , m_mdi(new QMdiArea(this))
    , m_timer(new QTimer(this)) {
    setObjectName(u"Main"_s);
    setWindowTitle(u"Quorvane Pro"_s);
    setWindowIcon(icons::program());
    m_mdi->setObjectName(u"mdiArea"_s);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    setupMenus();
    setupToolBar();
    setupStatusBar();
    m_timer->setInterval(statusTimerInterval());
    connect(m_timer, &QTimer::timeout, this, &Main::updateStatusBar);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &Main::showHelpForActiveWindow);
    new FrameKeyboard(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &Main::showActiveStatus);
    placeShareOfScreen(this, firstScreenShare);
    // While the program idles nothing else would notice that its locks on the data files went.
    auto* lockWatch = new QTimer(this);
    lockWatch->setInterval(LockWatchInterval);
    connect(lockWatch, &QTimer::timeout, this, [] { (void)store::HeldLocks::ofThisProcess().check(); });
    lockWatch->start();
}

Main::~Main() {
    // The child windows go while the frame is still whole: a splash that loses the focus on the way
    // must not reach a frame half taken down.
    if (m_splash) {
        disconnect(m_splash, nullptr, this, nullptr);
    }
    delete m_mdi;
    m_mdi = nullptr;
    // Still set when the frame is destroyed without having been shut down. shutDown() clears it,
    // so the token is not given back twice.
    if (m_running) {
        m_context.procedureNames().leave(m_token);
    }
    // Another frame may have been registered in the meantime; its entry is left alone.
    if (m_context.frame() == this) {
        m_context.setFrame(nullptr);
        m_context.setHost(nullptr);
    }
}

void Main::addCompanion(std::unique_ptr<FrameCompanion> companion) {
    m_companions.push_back(std::move(companion));
}

void Main::setupStatusBar() {
    auto* bar = statusBar();
    bar->setSizeGripEnabled(true);
    for (std::size_t i = 0; i < m_zones.size(); ++i) {
        auto* zone = new QLabel(bar);
        zone->setObjectName(u"statusZone"_s + QString::number(i + 1));
        zone->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_zones[i] = zone;
    }
    // The minimum widths come from long sample texts plus 12 pixels, so the date and time fields
    // do not shift as their text changes. Zone 1 alone has a stretch factor and takes the rest of
    // the bar.
    const auto metrics = fontMetrics();
    m_zones[1]->setMinimumWidth(metrics.averageCharWidth() * 8);
    m_zones[2]->setMinimumWidth(metrics.horizontalAdvance(u"Wednesday, September 30, 2099"_s) + 12);
    m_zones[3]->setMinimumWidth(metrics.horizontalAdvance(u"12:00PM"_s) + 12);
    m_zones[2]->setAlignment(Qt::AlignCenter);
    m_zones[3]->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_zones[0], 1);
    for (std::size_t i = 1; i < m_zones.size(); ++i) {
        bar->addPermanentWidget(m_zones[i]);
    }
}

QLabel* Main::statusZone(int zone) const {
    // Zones count from 1 and the array from 0: zone 1 is m_zones[0], zone 4 is m_zones[3], and 0
    // or 5 gives null.
    return zone >= 1 && zone <= static_cast<int>(m_zones.size()) ? m_zones[static_cast<std::size_t>(zone - 1)]
                                                                 : nullptr;
}

int Main::statusTimerHundredths(int defined) {
    return defined < 1 || defined > 100 ? 100 : defined;
}

int Main::statusTimerInterval() const {
    // Hundredths of a second become milliseconds: the defined 0 is out of range, turns into 100
    // and gives 1000 ms.
    return statusTimerHundredths(definedTimer) * 10;
}

void Main::updateStatusBar() {
    const auto now = m_context.clock().now();
    m_zones[2]->setText(toQt(shell::statusDateText(now.day)));
    m_zones[3]->setText(toQt(shell::statusTimeText(now.time)));
}

bool Main::event(QEvent* event) {
    // Menu and control messages go to zone 1, whatever else the status bar shows.
    if (event->type() == QEvent::StatusTip) {
        m_zones[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    if (event->type() == minimiseRequestType()) {
        showMinimized();
        return true;
    }
    return QMainWindow::event(event);
}

QWidget* Main::adopt(QWidget* content, Qt::WindowFlags flags) {
    auto* child = m_mdi->addSubWindow(content, flags);
    // Closing deletes the subwindow and the content with it, so pointers to either must not be
    // kept unguarded past a close.
    child->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* window = qobject_cast<ProcedureWindow*>(content)) {
        connect(window, &ProcedureWindow::statusTextChanged, this, &Main::showActiveStatus);
    }
    if (!content->windowIcon().isNull()) {
        child->setWindowIcon(content->windowIcon());
    }
    return child;
}

QAction* Main::actionFor(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

bool Main::initialise() {
    m_token = m_context.procedureNames().enter(procedureName);
    m_running = true;
    auto& values = m_context.values();
    values.fileName = "bookmark.htm";
    values.version = "2.0";
    m_context.settings() = shell::ProgramSettings::load(m_context.quorvaIni());
    values.bodyFlag = static_cast<std::uint8_t>(1 - m_context.settings().bodyInFrame);
    m_context.setFrame(this);
    m_context.setHost(this);
    m_repair = std::make_unique<DataFileRepair>(
        m_context, DataFileRepair::Frame{.letGoOf = [this](store::StoreFile file) { return letGoOf(file); },
                                         .reopen = [this] { m_context.openProcedure(browseProcedure); }});
    bringStoreToCurrentFormat(m_context);
    offerOlderDataCopy(m_context);
    std::optional<std::string> entered;
    if (!unlockDataFile(m_context, m_passwordPrompt, entered)) {
        shutDown();
        return false;
    }
    m_context.options() = store::loadOptions(m_session, m_context.winIni(), m_context.options());
    for (const auto& companion : m_companions) {
        companion->frameOpened(*this);
    }
    // A file that opened under the password has had it checked already.
    if (!m_context.store().unlockedByPassword() &&
        !startupPasswordAccepted(m_context, m_passwordPrompt, &entered)) {
        shutDown();
        return false;
    }
    keyDataFileAtStart(m_context, m_session, entered);
    const bool maximized = restorePlacement(m_context.positions(), procedureName, this, true);
    maximized ? showMaximized() : show();
    m_repair->checkOwedFiles();
    buildSearchIndexWhenDue(m_context);
    for (const auto& companion : m_companions) {
        companion->frameStarted(*this);
    }
    updateStatusBar();
    m_timer->start();
    startSplash();
    return true;
}

Splash* Main::splash() const {
    return m_splash.data();
}

void Main::startSplash() {
    auto* splash = new Splash(m_context);
    connect(splash, &ProcedureWindow::ended, this, &Main::splashEnded);
    // Set before start(), so that a splash ending inside start() still finds the pointer to clear.
    m_splash = splash;
    splash->start();
}

void Main::closeSplash() {
    if (m_splash && m_splash->isRunning()) {
        m_splash->closeWindow();
    }
}

// The locations browse opens when the splash has gone, after whatever closed it.
void Main::splashEnded() {
    m_splash = nullptr;
    // The delay of 0 lets the current event finish first: a menu choice that closed the splash
    // runs its own action before the browse opens. m_closing is tested when the timer fires, since
    // the closing may have begun in between.
    QTimer::singleShot(0, this, [this] {
        if (!m_closing) {
            m_context.openProcedure(browseProcedure);
        }
    });
}

// Zone 2 shows what the active window says of itself (how many records its list holds).
void Main::showActiveStatus() {
    // Any adopted window's text change leads here, so the active window is asked afresh; a
    // background window's text does not reach the zone.
    auto* active = m_mdi->activeSubWindow();
    auto* window = active != nullptr ? qobject_cast<ProcedureWindow*>(active->widget()) : nullptr;
    m_zones[1]->setText(window != nullptr ? window->statusText() : QString());
}

void Main::arrangeIcons() {
    int x = 0;
    const int bottom = m_mdi->viewport()->height();
    for (auto* child : m_mdi->subWindowList()) {
        if (!child->isMinimized()) {
            continue;
        }
        // Two minimised windows 160 wide and 30 high in a viewport 600 high go to (0, 570) and
        // (160, 570).
        child->move(x, bottom - child->height());
        x += child->width();
    }
}

void Main::startBackup() {
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(backupProgram);
    const QString program = QFileInfo(beside).isExecutable() ? beside : QString::fromLatin1(backupProgram);
    // The backup program works on this program's data folder, wherever it was started from.
    const auto folder = QDir(toQt(m_context.store().directory().string())).absolutePath();
    // Whether it started is not looked at: nothing is shown when it cannot be.
    (void)QProcess::startDetached(program, {u"--data"_s, folder});
    update();
}

void Main::openPrintSetup() {
    auto* dialog = new QPageSetupDialog(&m_context.printer(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void Main::openAddress(const std::string& target) {
    m_context.launch(target);
}

void Main::showHelpForActiveWindow() {
    QString page;
    if (auto* child = m_mdi->activeSubWindow()) {
        if (auto* window = qobject_cast<ProcedureWindow*>(child->widget())) {
            page = window->helpPage();
        }
    }
    m_context.help().showPage(page);
}

// Each window gets its close; a list waits for its open form, so this goes round until none is left
// or a round closes nothing.
bool Main::closeChildWindows() {
    // With three windows, a first round that leaves one sets count to 1, and a second that leaves
    // none returns true. If that one refuses again, left equals count and the result is false,
    // which ends the loop.
    for (auto count = m_mdi->subWindowList().size(); count > 0;) {
        m_mdi->closeAllSubWindows();
        // A window that refused stays shown, even inside a frame hidden in the tray.
        const auto children = m_mdi->subWindowList();
        const auto left = std::count_if(children.begin(), children.end(),
                                        [](const QMdiSubWindow* child) { return !child->isHidden(); });
        if (left == 0 || left == count) {
            return left == 0;
        }
        count = left;
    }
    return true;
}

// A repair replaces the file: every window closes first, and the frame's own session lets go of it.
bool Main::letGoOf(store::StoreFile file) {
    if (!closeChildWindows()) {
        return false;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_session.releaseFile(file);
}

void Main::closeEvent(QCloseEvent* event) {
    // Before initialise() and after shutDown() there is nothing to wind up, so the close is simply
    // accepted.
    if (!m_running) {
        event->accept();
        return;
    }
    // Set before the children close, as a splash may end among them; taken back when a window
    // refuses and the frame stays open.
    m_closing = true;
    if (!closeChildWindows()) {
        m_closing = false;
        event->ignore();
        return;
    }
    shutDown();
    event->accept();
}

void Main::shutDown() {
    m_closing = true;
    m_repair.reset();
    m_timer->stop();
    for (auto companion = m_companions.rbegin(); companion != m_companions.rend(); ++companion) {
        (*companion)->frameClosing(*this);
    }
    (void)savePlacement(m_context.positions(), procedureName, this, true);
    m_context.procedureNames().leave(m_token);
    m_running = false;
    Q_EMIT closed();
}

} // namespace qv::gui
