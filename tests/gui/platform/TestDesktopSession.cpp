#include "XDesktop.h"

#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/platform/FrameHotKeys.h"
#include "gui/platform/TrayIcon.h"
#include "gui/shell/Main.h"
#include "gui/shell/Startup.h"
#include "platform/SessionBus.h"
#include "support/GuiTestContext.h"
#include "support/TestDirectory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

constexpr int Patience = 20000; // milliseconds; the sanitizer builds start slowly

test::XDesktop* desktop = nullptr;

// Runs a short program (xdotool, qv) to its end and hands back what it printed.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(Patience)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString xdotool(const QStringList& arguments) {
    return run(u"xdotool"_s, arguments);
}

void doubleClickAt(int x, int y) {
    xdotool({u"mousemove"_s, QString::number(x), QString::number(y), u"click"_s, u"--repeat"_s, u"2"_s,
             u"--delay"_s, u"80"_s, u"1"_s});
}

// Another program that holds Super+U, with every lock variant, on its own connection.
class KeyHolder final {
public:
    KeyHolder() {
        m_connection = xcb_connect(desktop->display().c_str(), nullptr);
        auto* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, XK_u);
        m_keycode = keycodes != nullptr ? keycodes[0] : 0;
        std::free(keycodes);
        xcb_key_symbols_free(symbols);
        for (const int lock :
             {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
            xcb_grab_key(m_connection, 1, desktop->root(), static_cast<std::uint16_t>(XCB_MOD_MASK_4 | lock),
                         m_keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        }
        xcb_aux_sync();
    }
    ~KeyHolder() { xcb_disconnect(m_connection); }

    // Whether the key has come here.
    bool gotPress() {
        while (auto* event = xcb_poll_for_event(m_connection)) {
            m_pressed = m_pressed || (event->response_type & 0x7F) == XCB_KEY_PRESS;
            std::free(event);
        }
        return m_pressed;
    }

private:
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_keycode_t m_keycode = 0;
    bool m_pressed = false;
};

// One run of the desktop program in a fresh data folder.
class ProgramRun final {
public:
    ProgramRun() = default;
    ~ProgramRun() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString qv(const QStringList& arguments) { return run(QStringLiteral(QV_QV), arguments); }

    // Started, with its frame on the screen and its icon in the tray. `extra` is added to its
    // environment; every run carries a mark of its own that the programs it starts inherit.
    bool start(const QProcessEnvironment& extra = {}) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"QT_QPA_PLATFORM"_s);
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        environment.insert(extra);
        environment.insert(u"QV_TEST_RUN"_s, mark());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QV_QUORVANE), {});
        const auto found = [this] {
            m_frame = desktop->findClient("Quorvane Pro");
            return m_frame != 0 && desktop->trayIconCentre("quorvane").has_value();
        };
        return QTest::qWaitFor(found, Patience);
    }

    std::uint32_t frame() const { return m_frame; }
    bool frameListed() {
        const auto clients = desktop->clientList();
        return std::find(clients.begin(), clients.end(), m_frame) != clients.end();
    }
    bool frameShown() { return frameListed() && desktop->isViewable(m_frame); }
    void minimise() { xdotool({u"windowminimize"_s, QString::number(m_frame)}); }
    void doubleClickTrayIcon() {
        const auto centre = desktop->trayIconCentre("quorvane");
        QVERIFY(centre);
        doubleClickAt(centre->first, centre->second);
    }

    QProcess& process() { return m_process; }
    const test::TestDirectory& directory() const { return m_directory; }
    QString mark() const { return QString::fromStdString(m_directory.path().string()); }

    // The processes still running that this run started, directly or through others: "pid name".
    QStringList descendants() const {
        QStringList found;
        const QByteArray wanted = "QV_TEST_RUN=" + mark().toUtf8();
        for (const auto& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
            bool number = false;
            const auto pid = entry.toLongLong(&number);
            if (!number || pid == m_process.processId()) {
                continue;
            }
            QFile environ(u"/proc/"_s + entry + u"/environ"_s);
            QFile name(u"/proc/"_s + entry + u"/comm"_s);
            if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(wanted) ||
                !name.open(QIODevice::ReadOnly)) {
                continue;
            }
            found << entry + u' ' + QString::fromUtf8(name.readAll().trimmed());
        }
        return found;
    }

private:
    test::TestDirectory m_directory;
    QProcess m_process;
    std::uint32_t m_frame = 0;
};

// A frame of this process with its hot keys, on the private display.
struct FrameWithHotKeys {
    test::GuiTestContext test;
    gui::Main frame{test.context(), [](gui::ProgramContext&) -> std::string { return {}; }};
    gui::FrameHotKeys* hotKeys = nullptr;

    FrameWithHotKeys() {
        gui::registerShellProcedures(test.context().procedures());
        auto keys = std::make_unique<gui::FrameHotKeys>();
        hotKeys = keys.get();
        frame.addCompanion(std::move(keys));
    }
    ~FrameWithHotKeys() { frame.close(); }
};

// A frame of this process with its tray icon and hot key and the locations browse, as the desktop
// program has them; its window and icon on the private display.
struct FrameInTheTray {
    test::GuiTestContext test;
    gui::Main frame{test.context(), [](gui::ProgramContext&) -> std::string { return {}; }};
    gui::TrayIcon* tray = nullptr;

    FrameInTheTray() {
        gui::registerShellProcedures(test.context().procedures());
        gui::registerLocationsProcedures(test.context());
        auto icon = std::make_unique<gui::TrayIcon>();
        tray = icon.get();
        frame.addCompanion(std::move(icon));
        frame.addCompanion(std::make_unique<gui::FrameHotKeys>());
    }
    ~FrameInTheTray() { frame.close(); }

    bool shown() { return desktop->isViewable(static_cast<std::uint32_t>(frame.winId())); }
    bool inTheTray() {
        const auto clients = desktop->clientList();
        return frame.isHidden() && !desktop->isViewable(static_cast<std::uint32_t>(frame.winId())) &&
               std::find(clients.begin(), clients.end(), static_cast<std::uint32_t>(frame.winId())) ==
                   clients.end();
    }
    gui::LocationsBrowse* browse() const {
        for (auto* child : frame.mdiArea()->subWindowList()) {
            if (auto* list = qobject_cast<gui::LocationsBrowse*>(child->widget())) {
                return list;
            }
        }
        return nullptr;
    }
};

// Owns the clipboard with a text, as a program the user copied from, until it is replaced.
class ClipboardOwner final {
public:
    explicit ClipboardOwner(const QByteArray& text) {
        m_xclip.start(u"xclip"_s, {u"-quiet"_s, u"-selection"_s, u"clipboard"_s});
        m_xclip.write(text);
        m_xclip.closeWriteChannel();
        m_xclip.waitForStarted();
    }
    ~ClipboardOwner() {
        m_xclip.terminate();
        if (!m_xclip.waitForFinished(2000)) {
            m_xclip.kill();
            m_xclip.waitForFinished();
        }
    }

private:
    QProcess m_xclip;
};

} // namespace

// The tray, the hot key, the end of the session and the clipboard on a real X display with a window
// manager and a tray panel. The desktop program runs as it would for a user; the hot-key handler is
// also tried inside this process.
class TestDesktopSession final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (desktop == nullptr) {
            QSKIP("Xvfb is not installed: the checks on a real X display are skipped");
        }
        QVERIFY2(desktop->error().empty(), desktop->error().c_str());
    }

    // The handler of this process: Super+U with and without NumLock brings the frame back.
    void hotKeyBringsTheFrameBack() {
        FrameWithHotKeys own;
        QVERIFY(own.frame.initialise());
        QVERIFY(own.hotKeys->keys().failed().empty());
        for (const bool numLock : {false, true}) {
            own.frame.hide();
            if (numLock) {
                xdotool({u"key"_s, u"Num_Lock"_s});
            }
            xdotool({u"key"_s, u"super+u"_s});
            QTRY_VERIFY_WITH_TIMEOUT(own.frame.isVisible(), Patience);
            if (numLock) {
                xdotool({u"key"_s, u"Num_Lock"_s});
            }
        }
    }

    // A key that another program holds lands in the failed list, without a word to the user.
    void keyHeldElsewhereFails() {
        KeyHolder holder;
        FrameWithHotKeys own;
        QVERIFY(own.frame.initialise());
        QCOMPARE(own.hotKeys->keys().failed().size(), std::size_t(1));
        QCOMPARE(own.hotKeys->keys().failed()[0].name, "WinU");
        QVERIFY(own.test.messages().shown().empty());
    }

    // The program minimises the frame itself after a double-click launch; every way back then
    // brings it back at the first try, the next launch sends it into the tray again.
    void launchSendsTheFrameIntoTheTrayAndBack_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("hot key") << u"hot key"_s;
        QTest::newRow("tray double-click") << u"tray double-click"_s;
        QTest::newRow("tray Restore") << u"tray Restore"_s;
    }
    void launchSendsTheFrameIntoTheTrayAndBack() {
        QFETCH(QString, way);
        FrameInTheTray own;
        {
            store::Session session(own.test.store());
            test::addCategory(session, "Tools");
            test::addLocation(session, "true", "Runs and ends", "Tools");
        }
        QVERIFY(own.frame.initialise());
        own.frame.closeSplash();
        QTRY_VERIFY_WITH_TIMEOUT(own.browse() != nullptr && own.shown(), Patience);
        for (int round = 0; round < 2; ++round) {
            auto* list = own.browse()->list();
            const auto cell =
                list->viewport()->mapToGlobal(list->visualRect(list->model()->index(0, 1)).center());
            doubleClickAt(cell.x(), cell.y());
            // Until the toolkit has taken note that the focus left, as it has long before a person
            // reaches for a key.
            QTRY_VERIFY_WITH_TIMEOUT(own.inTheTray() && QGuiApplication::focusWindow() == nullptr, Patience);
            if (way == u"hot key"_s) {
                xdotool({u"key"_s, u"super+u"_s});
            } else if (way == u"tray double-click"_s) {
                const auto centre = desktop->trayIconCentre("TestDesktopSession");
                QVERIFY(centre);
                doubleClickAt(centre->first, centre->second);
            } else {
                own.tray->updateMenu();
                auto* restore = own.tray->menu()->findChild<QAction*>(u"Restore"_s);
                QVERIFY(restore->isEnabled());
                restore->trigger();
            }
            QTRY_VERIFY_WITH_TIMEOUT(own.shown() && own.frame.isActiveWindow(), Patience);
        }
    }

    void minimiseHidesIntoTheTray() {
        ProgramRun program;
        QVERIFY(program.start());
        program.minimise();
        QTRY_VERIFY_WITH_TIMEOUT(!program.frameListed() && !desktop->isViewable(program.frame()), Patience);
        QVERIFY(desktop->trayIconCentre("quorvane"));
        program.doubleClickTrayIcon();
        QTRY_VERIFY_WITH_TIMEOUT(program.frameShown(), Patience);
        program.minimise();
        QTRY_VERIFY_WITH_TIMEOUT(!program.frameListed(), Patience);
        xdotool({u"key"_s, u"super+u"_s});
        QTRY_VERIFY_WITH_TIMEOUT(program.frameShown(), Patience);
    }

    void noTrayMinimisesNormally() {
        ProgramRun program;
        program.qv({u"config"_s, u"set"_s, u"NoTray"_s, u"1"_s});
        QVERIFY(program.start());
        program.minimise();
        QTRY_COMPARE_WITH_TIMEOUT(desktop->wmState(program.frame()), 3, Patience);
        QVERIFY(program.frameListed());
        xdotool({u"key"_s, u"super+u"_s});
        QTRY_VERIFY_WITH_TIMEOUT(program.frameShown(), Patience);
    }

    void trayIconComesBackWithThePanel() {
        ProgramRun program;
        QVERIFY(program.start());
        desktop->stopTrayPanel();
        QTRY_VERIFY_WITH_TIMEOUT(!desktop->trayIconCentre("quorvane"), Patience);
        QVERIFY(desktop->startTrayPanel());
        QTRY_VERIFY_WITH_TIMEOUT(desktop->trayIconCentre("quorvane").has_value(), Patience);
        program.minimise();
        QTRY_VERIFY_WITH_TIMEOUT(!program.frameListed(), Patience);
        program.doubleClickTrayIcon();
        QTRY_VERIFY_WITH_TIMEOUT(program.frameShown(), Patience);
    }

    // The other program gets Super+U; ours goes on working by its tray icon.
    void hotKeyHeldByAnotherProgram() {
        KeyHolder holder;
        ProgramRun program;
        QVERIFY(program.start());
        program.minimise();
        QTRY_VERIFY_WITH_TIMEOUT(!program.frameListed(), Patience);
        xdotool({u"key"_s, u"super+u"_s});
        QTRY_VERIFY_WITH_TIMEOUT(holder.gotPress(), Patience);
        QVERIFY(!program.frameListed());
        program.doubleClickTrayIcon();
        QTRY_VERIFY_WITH_TIMEOUT(program.frameShown(), Patience);
    }

    // Without a session bus the program starts none, nor an accessibility bus: nothing it started
    // is left running when it ends.
    void nothingStartedOutlivesTheProgram() {
        ProgramRun program;
        QProcessEnvironment extra;
        extra.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        QVERIFY(program.start(extra));
        program.process().terminate();
        QVERIFY(program.process().waitForFinished(Patience));
        const auto left = program.descendants();
        for (const auto& process : left) {
            ::kill(static_cast<pid_t>(process.section(u' ', 0, 0).toLongLong()), SIGTERM);
        }
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
    }

    // SIGTERM closes the program as Exit does: the window places are written, the status is 0.
    void terminateClosesAsExitDoes() {
        ProgramRun program;
        QVERIFY(program.start());
        program.process().terminate();
        QVERIFY(program.process().waitForFinished(Patience));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        std::ifstream positions("POSITION.INI");
        std::stringstream text;
        text << positions.rdbuf();
        QVERIFY2(text.str().find("[Main]") != std::string::npos, text.str().c_str());
    }

    // Copied texts land in the store: the text on the clipboard when the monitor opens (the user
    // answers No to ignoring it), then an HTML fragment and plain text copied in another program.
    void clipboardMonitorAddsCopiedLinks() {
        ProgramRun program;
        std::optional<ClipboardOwner> owner(std::in_place, "https://first.example/ was there first");
        QVERIFY(program.start());
        // The Tools menu, while the splash still shows; the monitor asks about the waiting text.
        xdotool({u"key"_s, u"alt+t"_s, u"c"_s});
        std::uint32_t question = 0;
        QTRY_VERIFY_WITH_TIMEOUT((question = desktop->findClient("Clipboard Contains Data")) != 0, Patience);
        xdotool({u"windowactivate"_s, u"--sync"_s, QString::number(question), u"key"_s, u"Return"_s});
        // location|description|category of every stored location, sorted.
        const auto listed = [&program] {
            QStringList rows;
            const auto lines =
                program.qv({u"list"_s, u"--format"_s, u"tsv"_s}).split(u'\n', Qt::SkipEmptyParts);
            for (const auto& line : lines.mid(1)) {
                rows << line.section(u'\t', 0, 2).replace(u'\t', u'|');
            }
            rows.sort();
            return rows;
        };
        // Each look runs qv, so the wait is bounded as a whole, not per look.
        const auto holds = [&listed](qsizetype count) {
            return QTest::qWaitFor([&] { return listed().size() == count; }, Patience);
        };
        QVERIFY(holds(1));
        QCOMPARE(listed(), QStringList{u"https://first.example/|was there first|Clipboard"_s});
        owner.emplace("<h3>Tools</h3>\n<a href=\"http://one.example/\">One</a>\n<a href=\"#top\">Top</a>"
                      "<a href=\"https://two.example/\">Two</a>");
        QVERIFY(holds(3));
        owner.emplace("see www.three.example and more");
        QVERIFY(holds(4));
        QCOMPARE(listed(), (QStringList{u"http://one.example/|One|Tools"_s,
                                        u"http://www.three.example|and more|Clipboard"_s,
                                        u"https://first.example/|was there first|Clipboard"_s,
                                        u"https://two.example/|Two|Clipboard"_s}));
        QCOMPARE(program.qv({u"category"_s, u"list"_s}).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{u"Clipboard\t"_s, u"Tools\t"_s}));
    }
};

int main(int argc, char** argv) {
    // The frames of this process talk to no bus either, so that the test leaves none behind.
    platform::startNoSessionBus();
    std::optional<test::XDesktop> display;
    if (test::XDesktop::xvfbInstalled()) {
        display.emplace();
        desktop = &*display;
    }
    // This process works on the private display too, as the desktop program does.
    const bool onDisplay = display && !display->display().empty();
    qputenv("QT_QPA_PLATFORM", onDisplay ? "xcb" : "offscreen");
    if (onDisplay) {
        qputenv("DISPLAY", QByteArray::fromStdString(display->display()));
    }
    QApplication application(argc, argv);
    TestDesktopSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDesktopSession.moc"
