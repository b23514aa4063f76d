/*
 * Takes procedure windows through their start, their end, calls between them and their placing,
 * either as a window of its own or as a child of a multi-document area. Two small window classes
 * serve as subjects: one uses a table and ends with a chosen response, the other records which
 * buttons were pressed. The tests observe a window through its continuation, the current procedure
 * name in the error reporting, its frame window and the area's active child. A window becomes a
 * child only when the host has been handed to the context before the window is started.
 */
#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/WindowPlacement.h"
#include "support/GuiTestContext.h"
#include "support/MdiHost.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// A window that uses the Locations table, as the browse and the forms do.
class LocationsWindow final : public gui::ProcedureWindow {
public:
    // The table is named here, before start(), so that lifeCycle() can find it in use as soon as
    // start() has returned.
    LocationsWindow(gui::ProgramContext& context, std::string procedure)
        : ProcedureWindow(context, std::move(procedure)) {
        useTable(session().locations());
        resize(300, 200);
    }
    // The response has to be set before the close: lifeCycle() finds the continuation already
    // called with it when this method returns.
    void finishWith(shell::Response response, std::int64_t id) {
        setResponse(response, id);
        closeWindow();
    }
};

// A dialog-like window: an entry, OK (the default button), Cancel (the escape button) and Other.
class DialogWindow final : public gui::ProcedureWindow {
public:
    explicit DialogWindow(gui::ProgramContext& context)
        : ProcedureWindow(context, "ExportMain") {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(entry);
        for (auto* button : {ok, cancel, other}) {
            layout->addWidget(button);
            // Each click appends the button's text, so a test sees which button was pressed, in
            // what order and how often.
            connect(button, &QPushButton::clicked, this,
                    [this, button] { pressed.push_back(button->text()); });
        }
        ok->setDefault(true);
        setEscapeButton(cancel);
    }
    // The controls are made by these initialisers after the base class and before the
    // constructor's body, which can therefore lay them out at once. The window is their parent and
    // deletes them.
    QLineEdit* entry = new QLineEdit(this);
    QPushButton* ok = new QPushButton(u"OK"_s, this);
    QPushButton* cancel = new QPushButton(u"Cancel"_s, this);
    QPushButton* other = new QPushButton(u"Other"_s, this);
    // Compared as a whole list, this shows a button pressed twice as well as a wrong one.
    QStringList pressed;
};

} // namespace

// QtTest calls init() and cleanup() around each test function and around each of its data rows, so
// every row works with its own context and host.
class TestProcedureWindow final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        m_host.emplace();
    }
    // The host goes before the context, the reverse of init().
    // endOfACalledWindowActivatesItsCaller() returns with windows still open in the host, and
    // those were built on a reference to the context.
    void cleanup() {
        m_host.reset();
        m_test.reset();
    }

    // QtTest looks for a test's rows under the test's name with "_data" added, so lifeCycle_data()
    // passes on to this one.
    void hosts_data() {
        QTest::addColumn<bool>("inFrame");
        QTest::newRow("window of its own") << false;
        QTest::newRow("child of the frame") << true;
    }

    // Start enters the name and marks the tables used; the end undoes both and hands the response back.
    void lifeCycle_data() { hosts_data(); }
    void lifeCycle() {
        QFETCH(bool, inFrame);
        auto& context = m_test->context();
        if (inFrame) {
            context.setHost(&*m_host);
        }
        // The pointer turns null when the window is deleted, so the test can see the deletion
        // without touching a dead object.
        QPointer<LocationsWindow> window = new LocationsWindow(context, "UpdateQUORVA");
        // An empty optional tells a continuation that was not called from one called with a zero
        // id.
        std::optional<std::pair<shell::Response, std::int64_t>> ended;
        window->setContinuation(
            [&ended](shell::Response response, std::int64_t id) { ended.emplace(response, id); });
        QVERIFY(window->start());
        QVERIFY(window->session().locations().isUsed());
        QCOMPARE(m_test->errors().currentProcedure(), "UpdateQUORVA");
        // The frame window is a QMdiSubWindow only for a child of the area; for a window of its
        // own the cast gives null and both sides are false.
        QCOMPARE(inFrame, qobject_cast<QMdiSubWindow*>(window->frameWindow()) != nullptr);

        window->finishWith(shell::Response::Completed, 42);
        QVERIFY(ended.has_value());
        QCOMPARE(ended->first, shell::Response::Completed);
        QCOMPARE(ended->second, 42);
        QCOMPARE(m_test->errors().currentProcedure(), "");
        // The window may be deleted only once the event loop runs, so this check polls, while the
        // response and the name above must be right at once.
        QTRY_VERIFY(window.isNull());
        QVERIFY(m_host->area().subWindowList().isEmpty());
    }

    // Closing the window from its frame, not through the program, still ends it, as cancelled.
    void closedFromOutside() {
        auto& context = m_test->context();
        context.setHost(&*m_host);
        auto* window = new LocationsWindow(context, "BrowseCategories");
        std::optional<shell::Response> response;
        window->setContinuation([&response](shell::Response r, std::int64_t) { response = r; });
        window->start();
        // No response was set before this close, so the Cancelled expected below is what the
        // window reports by itself.
        window->frameWindow()->close();
        // An empty optional is unequal to any response, so this fails too if the continuation was
        // not called.
        QCOMPARE(response, shell::Response::Cancelled);
        QCOMPARE(m_test->errors().currentProcedure(), "");
    }

    // Windows end in any order; messages name the window the user works in.
    void procedureNamesFollowTheWindows() {
        auto& context = m_test->context();
        context.setHost(&*m_host);
        auto* first = new LocationsWindow(context, "BrowseQUORVA");
        auto* second = new LocationsWindow(context, "BrowseCategories");
        auto* third = new LocationsWindow(context, "UpdateQUORVA");
        first->start();
        second->start();
        third->start();
        QCOMPARE(m_test->errors().currentProcedure(), "UpdateQUORVA");
        // The second window is not the current one. Ending it must take out its own name, not the
        // one entered last.
        second->closeWindow();
        QCOMPARE(m_test->errors().currentProcedure(), "UpdateQUORVA");
        // Activation moves the window's name to the end of the list: {BrowseQUORVA, UpdateQUORVA}
        // becomes {UpdateQUORVA, BrowseQUORVA}, and the last name is the current one.
        m_host->area().setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->frameWindow()));
        QCOMPARE(m_test->errors().currentProcedure(), "BrowseQUORVA");
        QCOMPARE(context.procedureNames().names(),
                 (std::vector<std::string>{"UpdateQUORVA", "BrowseQUORVA"}));
        first->closeWindow();
        QCOMPARE(m_test->errors().currentProcedure(), "UpdateQUORVA");
        third->closeWindow();
        QCOMPARE(m_test->errors().currentProcedure(), "");
    }

    // A caller is disabled while its called window runs and cannot close before it.
    void callerWaitsForTheCalledWindow() {
        auto& context = m_test->context();
        context.setHost(&*m_host);
        QPointer<LocationsWindow> list = new LocationsWindow(context, "BrowseQUORVA");
        list->start();
        auto* form = new LocationsWindow(context, "UpdateQUORVA");
        // The caller is set before start(), and the list is found disabled as soon as the form has
        // started.
        form->setCaller(list);
        form->start();
        QVERIFY(!list->isEnabled());
        // This close must have no effect, as the form still runs. The next check looks at the
        // pointer first, in case the window was deleted after all.
        list->closeWindow();
        QVERIFY(list && list->isRunning());
        form->finishWith(shell::Response::Cancelled, 0);
        QVERIFY(list->isEnabled());
        // The same call now succeeds, because the end of the form has enabled the list again.
        list->closeWindow();
        QTRY_VERIFY(list.isNull());
    }

    void windowReopensAtItsStoredPlace() {
        auto& context = m_test->context();
        context.setHost(&*m_host);
        auto* window = new LocationsWindow(context, "ExportFile");
        window->start();
        window->frameWindow()->setGeometry(40, 30, 420, 260);
        // The geometry is read back instead of repeating the four numbers, so the comparison
        // starts from what the frame really took.
        const auto stored = window->frameWindow()->geometry();
        window->closeWindow();
        auto* again = new LocationsWindow(context, "ExportFile");
        again->start();
        const auto restored = again->frameWindow()->geometry();
        // Exactly what the dialog units of the window's font make of each value.
        const auto metrics = gui::fontMetricsOf(again->frameWindow());
        // Places are kept in dialog units, and converting pixels to units and back can round. The
        // expected value therefore takes the same two conversions instead of being the stored
        // pixel count.
        const auto viaX = [&](int pixels) {
            return shell::dialogToPixelsX(shell::pixelsToDialogX(pixels, metrics), metrics);
        };
        const auto viaY = [&](int pixels) {
            return shell::dialogToPixelsY(shell::pixelsToDialogY(pixels, metrics), metrics);
        };
        QCOMPARE(restored,
                 QRect(viaX(stored.x()), viaY(stored.y()), viaX(stored.width()), viaY(stored.height())));
        again->closeWindow();
    }

    // Return presses the default button, or the push button that has the focus; Escape the escape
    // button. In the frame and in a window of its own alike.
    void returnAndEscapePressTheirButtons_data() {
        QTest::addColumn<bool>("inFrame");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressed");
        // Two hosts with four key cases each give eight rows, named for instance "child: Escape".
        for (const bool inFrame : {false, true}) {
            const char* host = inFrame ? "child: " : "window: ";
            QTest::addRow("%sReturn in the entry", host)
                << inFrame << u"entry"_s << int(Qt::Key_Return) << u"OK"_s;
            // The Enter key of the number pad has a key code of its own, so it needs a row beside
            // Return.
            QTest::addRow("%sEnter in the entry", host)
                << inFrame << u"entry"_s << int(Qt::Key_Enter) << u"OK"_s;
            QTest::addRow("%sReturn on Other", host)
                << inFrame << u"other"_s << int(Qt::Key_Return) << u"Other"_s;
            QTest::addRow("%sEscape", host) << inFrame << u"entry"_s << int(Qt::Key_Escape) << u"Cancel"_s;
        }
    }
    void returnAndEscapePressTheirButtons() {
        QFETCH(bool, inFrame);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, pressed);
        if (inFrame) {
            m_test->context().setHost(&*m_host);
        }
        auto* window = new DialogWindow(m_test->context());
        window->start();
        // The cast gives both branches one type; without it the conditional would mix QLineEdit
        // and QPushButton pointers.
        QWidget* target = focus == u"entry"_s ? static_cast<QWidget*>(window->entry) : window->other;
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        // The list must hold exactly one text, so a key that presses two buttons, or one button
        // twice, fails.
        QCOMPARE(window->pressed, QStringList{pressed});
        // With the default button disabled, Return in the entry must press nothing at all, neither
        // OK nor the next button, so the list stays as it was.
        window->ok->setEnabled(false);
        window->entry->setFocus();
        QTest::keyClick(window->entry, Qt::Key_Return);
        QCOMPARE(window->pressed, QStringList{pressed});
        window->closeWindow();
    }

    // A caller that is activated (a click, the Window menu, Ctrl+Tab) hands the front to its form.
    void activatingACallerBringsItsFormForward() {
        auto& context = m_test->context();
        context.setHost(&*m_host);
        auto* list = new LocationsWindow(context, "BrowseQUORVA");
        list->start();
        auto* form = new LocationsWindow(context, "UpdateQUORVA");
        form->setCaller(list);
        form->start();
        // A third window is opened last so that neither the list nor its form is in front when the
        // list is activated.
        auto* other = new LocationsWindow(context, "BrowseCategories");
        other->start();
        auto& area = m_host->area();
        area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(list->frameWindow()));
        // The activation asked for the list but must end at the form. The hand-over may take a
        // turn of the event loop, hence the polling.
        QTRY_COMPARE(area.activeSubWindow(), qobject_cast<QMdiSubWindow*>(form->frameWindow()));
        QCOMPARE(m_test->errors().currentProcedure(), "UpdateQUORVA");
        form->finishWith(shell::Response::Cancelled, 0);
        area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(list->frameWindow()));
        // Pending events are handled first, so that a late hand-over to the form, which has ended,
        // would show in the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(area.activeSubWindow(), qobject_cast<QMdiSubWindow*>(list->frameWindow()));
        list->closeWindow();
        other->closeWindow();
    }

    // When a called window ends, the window that called it comes forward again, not the window the
    // area would take next (the first one opened, here a list opened before the caller).
    void endOfACalledWindowActivatesItsCaller_data() {
        QTest::addColumn<bool>("nested");
        QTest::newRow("run of a window opened after another") << false;
        QTest::newRow("form called by a form") << true;
    }
    void endOfACalledWindowActivatesItsCaller() {
        QFETCH(bool, nested);
        auto& context = m_test->context();
        context.setHost(&*m_host);
        auto& area = m_host->area();
        // Keyboard focus goes only to widgets of the active window, so the host has to be active
        // before the setFocus() calls below mean anything.
        QVERIFY(m_host->waitActive());
        // Each window with a control that takes the focus, as every real one has.
        const auto opened = [&context](const char* procedure, LocationsWindow* caller = nullptr) {
            auto* window = new LocationsWindow(context, procedure);
            (new QVBoxLayout(window))->addWidget(new QLineEdit(window));
            window->setCaller(caller);
            window->start();
            return window;
        };
        // No pointer is kept: this window only has to be there as the wrong one that might come
        // forward.
        opened("BrowseQUORVA");
        auto* caller = opened(nested ? "UpdateCategories" : "ImportMain");
        LocationsWindow* outer = nullptr;
        // In the nested row the chain is UpdateCategories, UpdateCatHTML, ImportFile. Each end
        // must step back by one window, so the first caller is kept as the outer one.
        if (nested) {
            outer = caller;
            caller = opened("UpdateCatHTML", outer);
        }
        area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(caller->frameWindow()));
        caller->findChild<QLineEdit*>()->setFocus();
        auto* called = opened("ImportFile", caller);
        QTRY_COMPARE(area.activeSubWindow(), qobject_cast<QMdiSubWindow*>(called->frameWindow()));
        called->findChild<QLineEdit*>()->setFocus();
        called->finishWith(shell::Response::Completed, 0);
        QTRY_COMPARE(area.activeSubWindow(), qobject_cast<QMdiSubWindow*>(caller->frameWindow()));
        // The right window may be active for a moment and then lose its place to a later event, so
        // the check is repeated once the pending events are done.
        QCoreApplication::processEvents();
        QCOMPARE(area.activeSubWindow(), qobject_cast<QMdiSubWindow*>(caller->frameWindow()));
        if (outer != nullptr) {
            caller->finishWith(shell::Response::Completed, 0);
            QTRY_COMPARE(area.activeSubWindow(), qobject_cast<QMdiSubWindow*>(outer->frameWindow()));
        }
    }

    // A child window opens whole inside the frame's area: a place stored in a larger frame is moved
    // in, and a first size larger than the area is cut to it.
    void childOpensInsideTheArea() {
        auto& context = m_test->context();
        context.setHost(&*m_host);
        // The place is written under the procedure's name before the window is made, so that
        // start() finds it as if an earlier run had stored it.
        QVERIFY(!m_test->positions().file().write(
            "ExportFile",
            {{"Maximize", "No"}, {"XPos", "2000"}, {"YPos", "1500"}, {"Width", "100"}, {"Height", "60"}}));
        auto* placed = new LocationsWindow(context, "ExportFile");
        placed->start();
        // The children's geometry is given in the viewport's coordinates, so the two rectangles
        // can be compared directly.
        const QRect area = m_host->area().viewport()->rect();
        QVERIFY2(area.contains(placed->frameWindow()->geometry()), "a stored place off the area");
        auto* large = new LocationsWindow(context, "ImportFile");
        // The size is set before start(), which makes it the first size. This test has written no
        // place for ImportFile that could replace it.
        large->resize(3000, 2000);
        large->start();
        QVERIFY2(area.contains(large->frameWindow()->geometry()), "a first size larger than the area");
        placed->closeWindow();
        large->closeWindow();
    }

private:
    std::optional<test::GuiTestContext> m_test;
    // Declared after the context, so it is also destroyed before it if cleanup() has not done so.
    std::optional<test::MdiHost> m_host;
};

// The macro supplies main() with a QApplication. The moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestProcedureWindow)
#include "TestProcedureWindow.moc"
