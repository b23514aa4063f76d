/*
 * Runs the main frame inside the test process and drives it through its companions' own methods
 * and menu actions, with no real clicks on a desktop. Before each test a fresh context, frame,
 * tray icon, hot keys and session-end companion are built, and a spy on the frame's closed signal
 * tells whether and when it has shut. Tests first set up stored options or procedures, then call
 * start(), then act and check. Results are read from the frame's state, the recorded messages, the
 * position file or the store.
 */
#include "gui/locations/CategoriesBrowse.h"
#include "gui/locations/CategoryForm.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/platform/FrameHotKeys.h"
#include "gui/platform/SessionEnd.h"
#include "gui/platform/TrayIcon.h"
#include "gui/shell/FrameRequests.h"
#include "gui/shell/HelpViewer.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/Startup.h"
#include "store/Configuration.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

// The frame with its desktop companions, on the offscreen platform: no tray panel and no X11, so
// the hot key fails and minimising leaves the frame minimised. The real desktop is tried in
// TestDesktopSession.
class TestDesktopFrame final : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before every test function and every data row, so no row sees windows,
    // messages or records of another.
    void init() {
        m_test.emplace();
        gui::registerShellProcedures(m_test->context().procedures());
        gui::registerLocationsProcedures(m_test->context());
        m_frame = std::make_unique<gui::Main>(m_test->context(),
                                              [](gui::ProgramContext&) -> std::string { return {}; });
        auto tray = std::make_unique<gui::TrayIcon>();
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. The same
        // goes for the other two companions.
        m_tray = tray.get();
        m_frame->addCompanion(std::move(tray));
        auto keys = std::make_unique<gui::FrameHotKeys>();
        m_keys = keys.get();
        m_frame->addCompanion(std::move(keys));
        auto sessionEnd = std::make_unique<gui::SessionEnd>();
        m_sessionEnd = sessionEnd.get();
        m_frame->addCompanion(std::move(sessionEnd));
        // A new spy for each frame starts its count at zero.
        m_closed.emplace(m_frame.get(), &gui::Main::closed);
    }
    // Also runs after a failed test, when the frame may still be open; a frame that has already
    // reported its closing is not closed twice. The frame goes before the context, which it was
    // given at construction.
    void cleanup() {
        if (m_closed->isEmpty()) {
            m_frame->close();
        }
        m_frame.reset();
        m_test.reset();
    }

    void trayMenuInItsOrder() {
        start();
        QCOMPARE(m_tray->icon()->toolTip(), u"Quorvane Pro"_s);
        QStringList items;
        for (auto* action : m_tray->menu()->actions()) {
            // Separators become "-", so the comparison below covers their places as well as the
            // texts.
            items << (action->isSeparator() ? u"-"_s : action->text());
            QVERIFY(action->isSeparator() || !action->icon().isNull());
        }
        QCOMPARE(items, (QStringList{u"Add New URL..."_s, u"-"_s, u"Restore"_s, u"-"_s, u"Help"_s, u"-"_s,
                                     u"E&xit"_s}));
        // "Restore" only while the frame is out of sight.
        m_tray->updateMenu();
        QVERIFY(!item(u"Restore"_s)->isEnabled());
        m_frame->hide();
        // The menu is never opened here, so its enabled states are refreshed by hand after the
        // frame's visibility changes.
        m_tray->updateMenu();
        QVERIFY(item(u"Restore"_s)->isEnabled());
        item(u"Restore"_s)->trigger();
        QVERIFY(m_frame->isVisible());
    }

    void doubleClickRestoresAndSingleClickDoesNothing() {
        start();
        m_frame->hide();
        // Trigger is Qt's reason for a single click. The slot is called directly because there is
        // no panel to click on.
        m_tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(m_frame->isHidden());
        m_tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(m_frame->isVisible());
        m_frame->showMinimized();
        m_tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!m_frame->isMinimized());
    }

    // The wizard is started by its name, as the menus start it.
    void addNewUrlRestoresAndOpensTheWizard() {
        int opened = 0;
        m_test->context().procedures().add("Wizard:NewURL", [&opened](gui::ProgramContext&) { ++opened; });
        start();
        m_frame->hide();
        // Actions are looked up by object name, here "AddNewURL", not by the text "Add New
        // URL...".
        item(u"AddNewURL"_s)->trigger();
        QVERIFY(m_frame->isVisible());
        QTRY_COMPARE(opened, 1);
    }

    void helpAndExit() {
        start();
        item(u"Help"_s)->trigger();
        QCOMPARE(m_test->context().help().currentPage(), u"contents"_s);
        m_frame->hide();
        item(u"Exit"_s)->trigger();
        QTRY_COMPARE(m_closed->size(), 1);
        // The companion itself lives until cleanup() resets the frame, so m_tray may still be
        // asked; only its icon is gone.
        QVERIFY(!m_tray->icon());
    }

    void noTraySettingLeavesMinimisingAlone_data() {
        QTest::addColumn<long>("noTray");
        QTest::newRow("into the tray") << 0L;
        QTest::newRow("minimised normally") << 1L;
    }
    void noTraySettingLeavesMinimisingAlone() {
        QFETCH(long, noTray);
        {
            store::Session session(m_test->store());
            // A copy of the current options with one field changed, so the others are saved as
            // they were. This happens before start(), so that the frame comes up with the setting
            // stored.
            auto options = m_test->context().options();
            options.noTray = noTray;
            store::saveOptions(session, m_test->context().winIni(), options);
        }
        start();
        QCOMPARE(m_tray->minimisesToTray(), noTray == 0);
        // Without a tray panel the frame stays minimised either way, by the window system or by the
        // request of another window.
        m_frame->showMinimized();
        // Lets pending window events run, so that a wrongly hidden frame would show up in the
        // checks below.
        QCoreApplication::processEvents();
        QVERIFY(m_frame->isMinimized());
        QVERIFY(!m_frame->isHidden());
        // Back to normal first, or the second way of minimising would prove nothing.
        m_frame->showNormal();
        gui::postMinimiseRequest(m_frame.get());
        QTRY_VERIFY(m_frame->isMinimized());
        QVERIFY(!m_frame->isHidden());
    }

    void withoutX11TheHotKeyFailsQuietly() {
        start();
        // The one key is expected in both lists, so an entry in registered() does not mean that
        // the key works.
        QCOMPARE(m_keys->keys().registered().size(), std::size_t(1));
        QCOMPARE(m_keys->keys().failed().size(), std::size_t(1));
        QCOMPARE(m_keys->keys().failed()[0].name, "WinU");
        QVERIFY(m_test->messages().shown().empty());
    }

    // Closing the frame asks about a form's changes: Yes stores them, No leaves them.
    void exitAsksAboutChangedForms_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("left") << false;
    }
    void exitAsksAboutChangedForms() {
        QFETCH(bool, save);
        start();
        openCategoryForm(u"Reading"_s);
        // Queued beforehand, because the question comes up while the exit is being handled.
        m_test->messages().queueAnswer(save ? shell::MessageAnswer::Yes : shell::MessageAnswer::No);
        m_frame->actionFor(u"exit"_s)->trigger();
        QTRY_COMPARE(m_closed->size(), 1);
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Save Record"});
        QCOMPARE(categories(), save ? QStringList{u"Reading"_s} : QStringList{});
    }

    // A form the user cannot save keeps the frame open; unchanged forms ask nothing.
    void refusedSaveKeepsTheFrame() {
        start();
        openCategoryForm(QString());
        // A description without a category name makes the form changed yet impossible to save.
        m_form->findChild<QPlainTextEdit*>(u"description"_s)->setPlainText(u"no name"_s);
        m_frame->actionFor(u"exit"_s)->trigger();
        QVERIFY(m_closed->isEmpty());
        // The pointer turns null when the form is deleted, so this checks that the form survived.
        QVERIFY(m_form);
        m_form->cancel();
        // Drops what the refused exit recorded, so the last check sees only the second exit.
        m_test->messages().clear();
        m_frame->actionFor(u"exit"_s)->trigger();
        QTRY_COMPARE(m_closed->size(), 1);
        QVERIFY(m_test->messages().captions().empty());
    }

    // At the end of the session (or on SIGTERM) the frame closes as Exit does, saving open forms.
    void sessionEndSavesAndCloses_data() {
        QTest::addColumn<bool>("signal");
        QTest::newRow("session manager") << false;
        QTest::newRow("SIGTERM") << true;
    }
    void sessionEndSavesAndCloses() {
        QFETCH(bool, signal);
        start();
        openCategoryForm(u"Kept"_s);
        // A real signal to this very process: without a handler in place it would end the whole
        // test run.
        if (signal) {
            ::raise(SIGTERM);
        } else {
            m_sessionEnd->endSession();
        }
        QTRY_COMPARE(m_closed->size(), 1);
        QCOMPARE(categories(), QStringList{u"Kept"_s});
        QCOMPARE(m_test->positions().file().read("Main", "Maximize"), "No");
        QCOMPARE(m_test->positions().file().read("BrowseCategories", "Maximize"), "No");
    }

private:
    // Left to each test instead of init(), so that options and procedures can be prepared first.
    void start() {
        QVERIFY(m_frame->initialise());
        m_frame->closeSplash();
    }

    QAction* item(const QString& name) const { return m_tray->menu()->findChild<QAction*>(name); }

    // The categories list with a new category's form over it, its name typed in.
    void openCategoryForm(const QString& name) {
        m_frame->actionFor(u"BrowseCategories"_s)->trigger();
        QTRY_VERIFY(browse() != nullptr);
        browse()->findChild<QPushButton*>(u"insertButton"_s)->click();
        // The form is found by its type among the open subwindows; with several, the last one
        // would be taken.
        for (auto* child : m_frame->mdiArea()->subWindowList()) {
            if (auto* form = qobject_cast<gui::CategoryForm*>(child->widget())) {
                m_form = form;
            }
        }
        QVERIFY(m_form);
        QTest::keyClicks(m_form->findChild<QLineEdit*>(u"category"_s), name);
    }

    // Gives null until the list is open, which openCategoryForm() relies on while it waits.
    gui::CategoriesBrowse* browse() const {
        for (auto* child : m_frame->mdiArea()->subWindowList()) {
            if (auto* list = qobject_cast<gui::CategoriesBrowse*>(child->widget())) {
                return list;
            }
        }
        return nullptr;
    }

    // Reads through a session of its own, so it reports what was stored, not what a form shows.
    QStringList categories() {
        store::Session session(m_test->store());
        auto& table = session.categories();
        store::TableUse use(table);
        auto cursor = table.read({.key = store::CategoriesKeys::K_Category});
        store::CategoriesRecord record;
        QStringList names;
        while (cursor.next(record)) {
            names << QString::fromStdString(record.Category.str());
        }
        return names;
    }

    // Declared before the frame, so it is also destroyed after it when cleanup() has not run.
    std::optional<test::GuiTestContext> m_test;
    std::unique_ptr<gui::Main> m_frame;
    // The three companion pointers own nothing and are valid only while m_frame lives.
    gui::TrayIcon* m_tray = nullptr;
    gui::FrameHotKeys* m_keys = nullptr;
    gui::SessionEnd* m_sessionEnd = nullptr;
    QPointer<gui::CategoryForm> m_form;
    // Optional because a spy needs its sender at construction and cannot be reassigned.
    std::optional<QSignalSpy> m_closed;
};

QTEST_MAIN(TestDesktopFrame)
#include "TestDesktopFrame.moc"
