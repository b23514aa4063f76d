/*
 * Drives the main frame through Qt Test, covering menu and toolbar texts, the status bar, actions,
 * child windows, help, the frame's stored place and its closing. init() builds a new context and a
 * new gui::Main on it before each test, and cleanup() takes both down again. A constructed frame
 * is enough to read menus and trigger actions; tests that need visible windows, the status bar or
 * start-up values call initialise() first, and those that then work with child windows also call
 * closeSplash(). Actions are reached by name through actionFor(), and results are read from the
 * frame or from the context's recorded messages, clock, files and help viewer.
 */
#include "gui/shell/HelpViewer.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/Startup.h"
#include "gui/shell/WindowPlacement.h"
#include "support/GuiTestContext.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QSignalSpy>
#include <QToolBar>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// The menu bar as text: one line per entry, "text | message", indented per submenu level.
void describe(const QList<QAction*>& actions, const QString& indent, QStringList& lines) {
    for (auto* action : actions) {
        // A separator is kept as a line of its own, so a moved or lost one shows up in the
        // comparison.
        if (action->isSeparator()) {
            lines.push_back(indent + u"-"_s);
            continue;
        }
        // The bar is written even when the entry has no message, so such lines end in a blank, as
        // in "&File | ".
        lines.push_back(indent + action->text() + u" | "_s + action->statusTip());
        // A submenu's entries follow straight after their parent, two blanks deeper: "Report
        // &Wizard", two levels below the bar, comes out with four.
        if (auto* menu = action->menu()) {
            describe(menu->actions(), indent + u"  "_s, lines);
        }
    }
}

// Notes the frame's callbacks in the order they come. The frame owns the companion once it is
// added, so the list is held by reference and stays with the test, which can read it after each
// step.
class Companion final : public gui::FrameCompanion {
public:
    explicit Companion(QStringList& calls)
        : m_calls(calls) {}
    void frameOpened(gui::Main&) override { m_calls.push_back(u"opened"_s); }
    void frameStarted(gui::Main&) override { m_calls.push_back(u"started"_s); }
    void frameClosing(gui::Main&) override { m_calls.push_back(u"closing"_s); }

private:
    QStringList& m_calls;
};

// A minimal procedure window with a help page of its own, so that F1 pressed in it can be told
// apart from the frame's own help entries, which open other pages.
class HelpedWindow final : public gui::ProcedureWindow {
public:
    explicit HelpedWindow(gui::ProgramContext& context)
        : ProcedureWindow(context, "ExportMain") {
        setHelpPage(u"export"_s);
        resize(200, 100);
    }
};

} // namespace

// Qt Test runs each private slot as a test, except init(), cleanup() and the slots ending in
// _data, which fill the table for the test of the same name. A test with a table runs once per
// row, with init() and cleanup() around each row.
class TestMain final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        // Just the shell's own procedures are registered. Entries such as BrowseQUORVA stay
        // undefined, and undefinedProcedureIsReported() relies on that.
        gui::registerShellProcedures(m_test->context().procedures());
        // The second argument is the frame's way to ask for a password. qFail() marks the test as
        // failed but does not leave the lambda, so a return value is still needed.
        m_frame = std::make_unique<gui::Main>(m_test->context(), [](gui::ProgramContext&) -> std::string {
            QTest::qFail("no password is asked", __FILE__, __LINE__);
            return {};
        });
    }
    // The frame was built on the context, so it goes first; the other way round its destructor
    // could reach a context that is already gone.
    void cleanup() {
        m_frame.reset();
        m_test.reset();
    }

    void menuTree() {
        QStringList lines;
        describe(m_frame->menuBar()->actions(), {}, lines);
        // The list is compared as a whole, so order, depth, mnemonic ampersands and blanks all
        // count: the two blanks in "HTML or  ASCII" are part of the expected text. A new or
        // renamed menu entry has to be entered here at its exact place.
        const QStringList expected = {
            u"&File | "_s,
            u"  &Backup and Restore | Backup and restore data"_s,
            u"  -"_s,
            u"  &Import | "_s,
            u"  &Export | Export to HTML or  ASCII"_s,
            u"  Import from &Quorvane 1.x | Import from Quorvane 1.x database in another directory"_s,
            u"  -"_s,
            u"  &Print Setup ... | Setup printer"_s,
            u"  -"_s,
            u"  E&xit | Exit this application"_s,
            u"&Browse | "_s,
            u"  &Locations | Browse URL (Internet locations)"_s,
            u"  &Categories | Browse Categories"_s,
            u"&Reports | Report data"_s,
            u"  &Locations | "_s,
            u"    Report &Wizard | "_s,
            u"    -"_s,
            u"    Print by &Description | Print ordered by Description"_s,
            u"    Print by &Location | Print ordered by Location key"_s,
            u"    Print by &Category | Print ordered by Category key"_s,
            u"    Print by &Rating | Print ordered by Rating key"_s,
            u"    Print by &Keyword | Print ordered by Keyword key"_s,
            u"  &Categories | Print ordered by Category key"_s,
            u"&Tools | "_s,
            u"  &Options | Options"_s,
            u"  -"_s,
            u"  &Get URL from Browser | "_s,
            u"  &Clipboard Monitor | Monitor clipboard for URLs..."_s,
            u"  -"_s,
            u"  &Validate All Links | "_s,
            u"  Validate &Internet Explorer Links | "_s,
            u"  -"_s,
            u"  Find D&uplicates... | Find the locations that name the same site"_s,
            u"  Check &Data Files | Check the data files for damage"_s,
            u"&Window | Create and Arrange windows"_s,
            u"  T&ile | Make all open windows visible"_s,
            u"  &Cascade | Stack all open windows"_s,
            u"  &Arrange Icons | Align all window icons"_s,
            u"&Help | Windows Help"_s,
            u"  &Contents | View the contents of the help file"_s,
            u"  &Index | "_s,
            u"  -"_s,
            u"  &Quorvane Home Page | "_s,
            u"  &Support | "_s,
            u"  -"_s,
            u"  &About | About This Program"_s,
        };
        QCOMPARE(lines, expected);
        QCOMPARE(m_frame->windowTitle(), u"Quorvane Pro"_s);
        QVERIFY(!m_frame->windowIcon().isNull());
    }

    void toolbarTips() {
        QStringList tips;
        // findChild() searches the whole frame and gives back one match, so this reads the right
        // bar as long as the frame has a single toolbar.
        for (auto* action : m_frame->findChild<QToolBar*>()->actions()) {
            tips.push_back(action->isSeparator() ? u"-"_s : action->toolTip());
            // Separators carry no icon and are let through; a button without one fails here.
            QVERIFY(action->isSeparator() || !action->icon().isNull());
        }
        QCOMPARE(tips, (QStringList{u"Browse list of locations"_s,
                                    u"Start clipboard monitor (add many URLs quickly)"_s, u"Test all URLs"_s,
                                    u"-"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s, u"-"_s,
                                    u"Print list of locations"_s}));
    }

    // The highlighted entry's message shows in zone 1, also in a submenu.
    void highlightedEntryMessageInZoneOne() {
        QVERIFY(m_frame->initialise());
        auto* bar = m_frame->menuBar();
        // Positions count from zero: File is 0, Browse 1 and Reports 2. Making the entry active
        // opens its menu as a user would, and the menu has to be visible before its own entries
        // can be highlighted.
        bar->setActiveAction(bar->actions().at(2));
        auto* reports = bar->actions().at(2)->menu();
        QTRY_VERIFY(reports->isVisible());
        // Entry 1 of Reports is Categories, a plain entry with a message; entry 0, used next, is
        // the Locations submenu.
        reports->setActiveAction(reports->actions().at(1));
        QCOMPARE(m_frame->statusZone(1)->text(), u"Print ordered by Category key"_s);
        reports->setActiveAction(reports->actions().at(0));
        auto* locations = reports->actions().at(0)->menu();
        QTRY_VERIFY(locations->isVisible());
        // Separators count as positions too: 0 is the wizard, 1 the separator, 2 Description and 3
        // Location.
        locations->setActiveAction(locations->actions().at(3));
        QCOMPARE(m_frame->statusZone(1)->text(), u"Print ordered by Location key"_s);
        // The wizard entry has no message, so zone 1 must be emptied instead of keeping the text
        // of the entry highlighted before it.
        locations->setActiveAction(locations->actions().at(0));
        QCOMPARE(m_frame->statusZone(1)->text(), QString());
        locations->close();
        reports->close();
    }

    // The rows cover both halves of the day in 12-hour form: 17:30 becomes 5:30PM, while 9 hours 5
    // minutes becomes 9:05AM, with no zero before the hour but one kept in the minutes.
    void statusBarShowsDayDateAndTime_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("Sunday") << 1999 << 10 << 31 << 17 << 30 << u"Sunday, October 31, 1999"_s
                                << u"5:30PM"_s;
        QTest::newRow("Saturday") << 2026 << 12 << 19 << 9 << 5 << u"Saturday, December 19, 2026"_s
                                  << u"9:05AM"_s;
    }
    void statusBarShowsDayDateAndTime() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The clock is set before initialise(), so the zones can be compared at once without
        // waiting for a tick. The day number is dereferenced directly, so each row must hold a
        // date that exists.
        m_test->clock().set(*shell::dayNumber(year, month, day), shell::timeOfDay(hours, minutes));
        QVERIFY(m_frame->initialise());
        QCOMPARE(m_frame->statusZone(3)->text(), date);
        QCOMPARE(m_frame->statusZone(4)->text(), time);
    }

    // The status bar follows the clock every second, whatever the frame's timer was defined as.
    void statusBarFollowsTheClock() {
        QCOMPARE(m_frame->statusTimerInterval(), 1000);
        // Pairs of the defined value and the one used, in hundredths of a second. Values from 1 to
        // 100 are kept, as 50 stays 50; zero, negative values and anything above 100 become 100,
        // which is one second.
        for (const auto& [defined, used] : std::vector<std::pair<int, int>>{
                 {0, 100}, {-5, 100}, {101, 100}, {1, 1}, {50, 50}, {100, 100}}) {
            QCOMPARE(gui::Main::statusTimerHundredths(defined), used);
        }
        QVERIFY(m_frame->initialise());
        // The clock moves after the start, so only a timer tick can bring the new time into the
        // zone. One minute past midnight also checks that hour 0 is written as 12.
        m_test->clock().set(*shell::dayNumber(2026, 12, 20), shell::timeOfDay(0, 1));
        // The next tick shows the new time; a busy machine may hold a tick back well past its second.
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->statusZone(4)->text(), u"12:01AM"_s, 20000);
        // Compared without a wait of its own: once the new time is showing, the new date must be
        // there too.
        QCOMPARE(m_frame->statusZone(3)->text(), u"Sunday, December 20, 2026"_s);
    }

    // Entries whose window is not there yet say so, naming the procedure.
    void undefinedProcedureIsReported_data() {
        // The first column names the action to trigger, the second the procedure the message must
        // name. Toolbar buttons have action names of their own but lead to a procedure, as
        // toolBrowse leads to BrowseQUORVA. For the print entry the part after the colon belongs
        // to the reported name.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("procedure");
        QTest::newRow("Browse Locations") << u"BrowseQUORVA"_s << u"BrowseQUORVA"_s;
        QTest::newRow("toolbar globe") << u"toolBrowse"_s << u"BrowseQUORVA"_s;
        QTest::newRow("Import") << u"ImportMain"_s << u"ImportMain"_s;
        QTest::newRow("Print by Rating") << u"PrintURL:K_Rating"_s << u"PrintURL:K_Rating"_s;
        QTest::newRow("toolbar glasses") << u"toolClipboard"_s << u"MonitorClipboard"_s;
        QTest::newRow("toolbar test") << u"toolTest"_s << u"ValidateAllLinks"_s;
        QTest::newRow("toolbar print") << u"toolPrint"_s << u"ReportWizard"_s;
    }
    void undefinedProcedureIsReported() {
        QFETCH(QString, action);
        QFETCH(QString, procedure);
        // The context records the message instead of putting up a box, so trigger() returns and
        // the test can look at it. Exactly one message is expected.
        m_frame->actionFor(action)->trigger();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].caption, "Procedure not defined");
        QCOMPARE(QString::fromStdString(shown[0].text),
                 u"The Procedure %1 has not been defined."_s.arg(procedure));
    }

    void registeredProcedureOpens() {
        int opened = 0;
        // Added after the frame was built, so this also shows that the frame looks a procedure up
        // when its action is triggered, not when the menu is made.
        m_test->context().procedures().add("BrowseCategories", [&opened](gui::ProgramContext&) { ++opened; });
        m_frame->actionFor(u"BrowseCategories"_s)->trigger();
        QCOMPARE(opened, 1);
        QVERIFY(m_test->messages().shown().empty());
    }

    void shellEntriesOpenTheirWindows() {
        QVERIFY(m_frame->initialise());
        m_frame->closeSplash();
        m_frame->actionFor(u"About"_s)->trigger();
        // Opening and activating a child window may take a few turns of the event loop, so the
        // check is repeated until it holds.
        QTRY_VERIFY(m_frame->mdiArea()->activeSubWindow() != nullptr &&
                    m_frame->mdiArea()->activeSubWindow()->windowTitle() == u"About"_s);
        m_frame->actionFor(u"Setup"_s)->trigger();
        // The options dialog is open while trigger() has already returned, so it must not run an
        // event loop of its own there. It is looked up before the page setup dialog exists,
        // because that one is a QDialog as well and could be found in its place.
        auto* options = m_frame->findChild<QDialog*>();
        QVERIFY(options != nullptr && options->isVisible());
        QCOMPARE(options->windowTitle(), u"Options"_s);
        options->reject();
        m_frame->actionFor(u"printSetup"_s)->trigger();
        auto* setup = m_frame->findChild<QPageSetupDialog*>();
        QVERIFY(setup != nullptr && setup->isVisible());
        setup->reject();
    }

    void checkDataFilesTellsWhatItFound() {
        {
            // The inner block ends the session before the check is triggered, so the check does
            // not run against data files this test still has in use.
            store::Session session(m_test->store());
            test::addLocations(session, 20);
        }
        m_frame->actionFor(u"checkDataFiles"_s)->trigger();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].caption, "Check Data Files");
        QCOMPARE(shown[0].text, "No damage was found in the data files.");
    }

    void windowMenuArrangesTheArea() {
        QVERIFY(m_frame->initialise());
        m_frame->closeSplash();
        // Cascade and tile work on every child window in the area, so the splash has to be gone
        // before the three test windows are added and measured.
        QTRY_VERIFY(m_frame->mdiArea()->subWindowList().isEmpty());
        std::vector<QMdiSubWindow*> children;
        for (int i = 0; i < 3; ++i) {
            auto* child = m_frame->mdiArea()->addSubWindow(new QLabel(u"window"_s));
            // All three start at the same place and size, so different positions afterwards can
            // only come from the cascade.
            child->setGeometry(5, 5, 200, 120);
            child->show();
            children.push_back(child);
        }
        m_frame->actionFor(u"cascade"_s)->trigger();
        QVERIFY(children[0]->pos() != children[1]->pos() && children[1]->pos() != children[2]->pos());
        m_frame->actionFor(u"tile"_s)->trigger();
        QVERIFY(!children[0]->geometry().intersects(children[1]->geometry()));
        // The first and third are minimised and the middle one is left open, to show that the
        // icons close up without a gap for it.
        children[0]->showMinimized();
        children[2]->showMinimized();
        m_frame->actionFor(u"arrangeIcons"_s)->trigger();
        const int bottom = m_frame->mdiArea()->viewport()->height();
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height. An
        // icon 30 high at y 370 in an area 400 high has bottom() 399, and adding 1 gives the 400
        // it is compared with.
        QCOMPARE(children[0]->geometry().bottom() + 1, bottom);
        QCOMPARE(children[2]->geometry().bottom() + 1, bottom);
        QCOMPARE(children[2]->x(), children[0]->width());
    }

    // The frame's edit buttons act on the control with the focus.
    void editButtonsActOnTheFocusedControl() {
        QVERIFY(m_frame->initialise());
        m_frame->closeSplash();
        auto* edit = new QLineEdit(u"copied text"_s);
        m_frame->mdiArea()->addSubWindow(edit)->show();
        // A control gets the keyboard focus only in an active window, and the edit buttons look
        // for the focused control, so the frame must be active before setFocus().
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        edit->setFocus();
        edit->selectAll();
        // The three steps build on each other. Copy leaves the selection in place, so cut can take
        // the same text without selecting it again, and paste then puts it back into the emptied
        // field.
        m_frame->actionFor(u"toolCopy"_s)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), u"copied text"_s);
        m_frame->actionFor(u"toolCut"_s)->trigger();
        QCOMPARE(edit->text(), QString());
        m_frame->actionFor(u"toolPaste"_s)->trigger();
        QCOMPARE(edit->text(), u"copied text"_s);
    }

    void helpEntriesAndF1() {
        QVERIFY(m_frame->initialise());
        m_frame->closeSplash();
        m_frame->actionFor(u"helpContents"_s)->trigger();
        auto& help = m_test->context().help();
        QVERIFY(help.isVisible());
        QCOMPARE(help.currentPage(), u"contents"_s);
        m_frame->actionFor(u"helpIndex"_s)->trigger();
        QVERIFY(help.currentText().startsWith(u"Index"_s));
        auto* window = new HelpedWindow(m_test->context());
        window->start();
        // The help viewer has just been opened and may have become the active window, so the frame
        // is brought back before the key is sent.
        m_frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        m_frame->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->frameWindow()));
        // The viewer was last on the index, so reaching "export" proves that F1 took the page the
        // window set for itself.
        QTest::keyClick(window, Qt::Key_F1);
        QCOMPARE(help.currentPage(), u"export"_s);
    }

    // Exit closes the frame: companions stop, the place is saved, the frame says it has closed.
    void exitClosesTheFrame() {
        QStringList calls;
        // Added before initialise(), because the companion is told of the opening and the start
        // during that call.
        m_frame->addCompanion(std::make_unique<Companion>(calls));
        QVERIFY(m_frame->initialise());
        QCOMPARE(calls, (QStringList{u"opened"_s, u"started"_s}));
        // The splash is the current procedure after the start. Closing the frame has to end it as
        // well, which the empty name at the end of the test checks.
        QCOMPARE(m_test->errors().currentProcedure(), "Splash");
        // The spy is connected before the action is triggered, since the signal comes during the
        // trigger and would otherwise be missed.
        QSignalSpy closed(m_frame.get(), &gui::Main::closed);
        m_frame->actionFor(u"exit"_s)->trigger();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!m_frame->isVisible());
        QCOMPARE(calls.last(), u"closing"_s);
        // The frame was not maximised when it closed, so "No" is what must be stored.
        QCOMPARE(m_test->positions().file().read("Main", "Maximize"), "No");
        QCOMPARE(m_test->errors().currentProcedure(), "");
    }

    // The first start gives the frame most of the screen, in its middle; a stored place off this
    // screen comes back onto it.
    void firstSizeIsAShareOfTheScreen() {
        const QRect screen = gui::availableArea(m_frame.get());
        QVERIFY(m_frame->initialise());
        // Eight tenths of the available area, with one pixel allowed for rounding: on a screen
        // 1920 wide, 1920 * 8 / 10 is 1536, so 1535 to 1537 pass.
        QVERIFY(std::abs(m_frame->width() - screen.width() * 8 / 10) <= 1);
        QVERIFY(std::abs(m_frame->height() - screen.height() * 8 / 10) <= 1);
        QVERIFY(screen.contains(m_frame->geometry()));
        m_frame->close();
        // Written after close(), which stores the frame's place itself and would overwrite these
        // values. The result of write() tests false on success, hence the negation.
        QVERIFY(!m_test->positions().file().write("Main", {{"XPos", "5000"}, {"YPos", "-300"}}));
        // A second frame on the same context plays the next start of the program and reads the
        // place just written. frameGeometry() includes the title bar and borders, so these must be
        // on the screen too.
        gui::Main again(m_test->context(), [](gui::ProgramContext&) { return std::string(); });
        QVERIFY(again.initialise());
        QVERIFY(screen.contains(again.frameGeometry()));
    }

    // The program-wide values of the frame's start.
    void initialiseSetsTheProgramValues() {
        // Written before initialise(), so the bodyFlag of 0 expected below is what the start
        // yields while BodyInFrame is 1.
        QVERIFY(!m_test->context().quorvaIni().write("Settings", "BodyInFrame", "1"));
        QVERIFY(m_frame->initialise());
        const auto& values = m_test->context().values();
        QCOMPARE(values.fileName, "bookmark.htm");
        QCOMPARE(values.version, "2.0");
        QCOMPARE(int(values.bodyFlag), 0);
        QCOMPARE(m_test->context().options().doubleClickAction, "Start URL");
    }

private:
    // Held in an optional so that init() can build it anew for each test. It is declared before
    // the frame, so member destruction also takes the frame down first.
    std::optional<test::GuiTestContext> m_test;
    std::unique_ptr<gui::Main> m_frame;
};

// Supplies main() with a QApplication and runs the class. The moc file is included below because a
// Q_OBJECT class defined in a source file needs its generated code in that same file.
QTEST_MAIN(TestMain)
#include "TestMain.moc"
