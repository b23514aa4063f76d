#include "gui/shell/FrameKeyboard.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/Startup.h"
#include "support/GuiTestContext.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// A child window with an entry and buttons of the given texts; it counts what is pressed.
class ButtonsWindow final : public gui::ProcedureWindow {
public:
    ButtonsWindow(gui::ProgramContext& context, std::string procedure, const QStringList& texts)
        : ProcedureWindow(context, std::move(procedure)) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(entry);
        entry->setObjectName(u"entry"_s);
        combo->setObjectName(u"combo"_s);
        combo->setEditable(true);
        spin->setObjectName(u"spin"_s);
        layout->addWidget(combo);
        layout->addWidget(spin);
        for (const auto& text : texts) {
            auto* button = new QPushButton(text, this);
            button->setObjectName(QString(text).remove(u'&'));
            layout->addWidget(button);
            connect(button, &QPushButton::clicked, this, [this, text] { pressed.push_back(text); });
        }
        setWindowTitle(QString::fromStdString(this->procedure()));
    }
    QPushButton* button(const QString& name) const { return findChild<QPushButton*>(name); }
    QLineEdit* entry = new QLineEdit(this);
    QComboBox* combo = new QComboBox(this);
    QSpinBox* spin = new QSpinBox(this);
    QStringList pressed;
};

// Gives the MDI frame around a window, for comparison with what QMdiArea reports, or null if the
// window sits in some other kind of frame.
QMdiSubWindow* childOf(gui::ProcedureWindow* window) {
    return qobject_cast<QMdiSubWindow*>(window->frameWindow());
}

} // namespace

class TestFrameKeyboard final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        // The shell's procedures are registered before the frame is built on the same context.
        gui::registerShellProcedures(m_test->context().procedures());
        m_frame = std::make_unique<gui::Main>(m_test->context(),
                                              [](gui::ProgramContext&) { return std::string(); });
        QVERIFY(m_frame->initialise());
        m_frame->closeSplash();
        // Waits for the splash window to leave the MDI area, so a test starts with no child
        // windows. The numbering expected in windowMenuListsAndArranges() relies on that.
        QTRY_VERIFY(m_frame->mdiArea()->subWindowList().isEmpty());
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    }
    void cleanup() {
        // Some tests end with a menu still open; it is hidden before the frame that owns it is
        // destroyed.
        for (auto* menu : m_frame->menuBar()->findChildren<QMenu*>()) {
            menu->hide();
        }
        // The frame was built on the context inside m_test and so has to go first.
        m_frame.reset();
        m_test.reset();
    }

    // Alt with a letter belongs to the active child window before the menu bar: one control with
    // the letter is pressed at once, a greyed one keeps it and does nothing, and only a letter that
    // the window does not show goes to the menu bar.
    void childLettersComeBeforeTheMenuBar_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("pressed");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Test, not Tools") << int(Qt::Key_T) << QStringList{u"&Test"_s} << QString();
        QTest::newRow("Help, not Help") << int(Qt::Key_H) << QStringList{u"&Help"_s} << QString();
        QTest::newRow("disabled Reset: nothing") << int(Qt::Key_R) << QStringList{} << QString();
        QTest::newRow("no such letter: File") << int(Qt::Key_F) << QStringList{} << u"&File"_s;
    }
    void childLettersComeBeforeTheMenuBar() {
        QFETCH(int, key);
        QFETCH(QStringList, pressed);
        QFETCH(QString, menu);
        auto* window =
            new ButtonsWindow(m_test->context(), "BrowseQUORVA", {u"&Test"_s, u"&Help"_s, u"&Reset"_s});
        window->button(u"Reset"_s)->setEnabled(false);
        window->start();
        window->entry->setFocus();
        QTest::keyClick(window->entry, Qt::Key(key), Qt::AltModifier);
        QCOMPARE(window->pressed, pressed);
        QCOMPARE(window->entry->text(), QString());
        for (auto* action : m_frame->menuBar()->actions()) {
            QCOMPARE(action->menu()->isVisible(), action->text() == menu);
        }
    }

    // F10 reaches the menus also when the window takes their letters.
    void f10OpensTheMenuBar() {
        // The "&File" button claims Alt+F, so that letter would not open the File menu while this
        // window is active.
        auto* window = new ButtonsWindow(m_test->context(), "BrowseQUORVA", {u"&File"_s});
        window->start();
        window->entry->setFocus();
        QTest::keyClick(window->entry, Qt::Key_F10);
        QVERIFY(m_frame->menuBar()->actions().first()->menu()->isVisible());
        QVERIFY(window->pressed.isEmpty());
    }

    // Alt with a letter that nothing takes types nothing into the field, whichever kind of field:
    // an editable combo box and a spin box hand their keys on to an entry of their own.
    void unusedLetterTypesNothing_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::newRow("entry") << u"entry"_s << int(Qt::Key_S) << u"s"_s;
        QTest::newRow("combo box") << u"combo"_s << int(Qt::Key_S) << u"s"_s;
        QTest::newRow("spin box") << u"spin"_s << int(Qt::Key_5) << u"5"_s;
    }
    void unusedLetterTypesNothing() {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QString, typed);
        auto* window = new ButtonsWindow(m_test->context(), "ImportMain", {});
        window->start();
        auto* focused = window->findChild<QWidget*>(field);
        const auto text = [&] {
            if (auto* combo = qobject_cast<QComboBox*>(focused)) {
                return combo->currentText();
            }
            if (auto* spin = qobject_cast<QSpinBox*>(focused)) {
                return spin->cleanText();
            }
            return window->entry->text();
        };
        focused->setFocus();
        window->spin->selectAll();
        const auto before = text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
        QCOMPARE(text(), before);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(text(), typed);
    }

    // The same in a window of its own beside the frame, such as the query dialog.
    void unusedLetterTypesNothingInADialog() {
        QDialog dialog;
        auto* entry = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(entry);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_Z, Qt::AltModifier);
        QTest::keyClick(entry, Qt::Key_Y);
        QCOMPARE(entry->text(), u"y"_s);
    }

    // Ctrl+Page Down and Ctrl+Page Up turn the pages of a form's sheet, round from either end, and
    // the focus goes to the page's first field; from a field above the sheet they turn it too.
    void ctrlPageKeysTurnTheSheet_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("page");
        QTest::newRow("next") << u"page0"_s << int(Qt::Key_PageDown) << 1;
        QTest::newRow("previous, round to the last") << u"page0"_s << int(Qt::Key_PageUp) << 2;
        QTest::newRow("next, round to the first") << u"page2"_s << int(Qt::Key_PageDown) << 0;
        QTest::newRow("from the field above the sheet") << u"entry"_s << int(Qt::Key_PageDown) << 1;
    }
    void ctrlPageKeysTurnTheSheet() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, page);
        auto* window = new ButtonsWindow(m_test->context(), "UpdateQUORVA", {});
        auto* sheet = new QTabWidget(window);
        for (int at = 0; at < 3; ++at) {
            auto* field = new QLineEdit;
            field->setObjectName(u"page"_s + QString::number(at));
            sheet->addTab(field, u"Tab "_s + QString::number(at));
        }
        window->layout()->addWidget(sheet);
        window->start();
        auto* start = window->findChild<QWidget*>(from);
        if (start != window->entry) {
            sheet->setCurrentWidget(start);
        }
        start->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(sheet->currentIndex(), page);
        QCOMPARE(QApplication::focusWidget(), sheet->widget(page));
    }

    // A letter that several controls share moves the focus from one to the next and presses none.
    void sharedLetterMovesTheFocus() {
        auto* window = new ButtonsWindow(m_test->context(), "ExportMain", {u"&All"_s, u"&ASCII"_s});
        window->start();
        window->entry->setFocus();
        QTest::keyClick(window->entry, Qt::Key_A, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), window->button(u"All"_s));
        // Sent to the widget that has the focus now, the "All" button, so the search for the next
        // control with the letter starts from there and reaches "ASCII".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), window->button(u"ASCII"_s));
        QVERIFY(window->pressed.isEmpty());
    }

    // Ctrl+Tab goes round the child windows but passes over a caller that waits for its form: the
    // caller never comes in front of it, not even for a moment.
    void ctrlTabPassesOverWaitingCallers() {
        auto& context = m_test->context();
        auto* list = new ButtonsWindow(context, "BrowseQUORVA", {});
        list->start();
        auto* form = new ButtonsWindow(context, "UpdateQUORVA", {});
        // The caller is set before the start; from then on the list counts as waiting for this
        // form.
        form->setCaller(list);
        form->start();
        auto* area = m_frame->mdiArea();
        // Created after both windows have started, so it records only the activations that the
        // keys below cause.
        QSignalSpy activated(area, &QMdiArea::subWindowActivated);
        // The form is the only window that may come forward, so Ctrl+Tab has to leave it active.
        // Events are then processed to let a delayed activation show up in the spy.
        QTest::keyClick(form->entry, Qt::Key_Tab, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(area->activeSubWindow(), childOf(form));
        QVERIFY(activated.isEmpty());

        auto* other = new ButtonsWindow(context, "BrowseCategories", {});
        other->start();
        // With a third window there are two to go round: from other to the form, back to other,
        // and with Shift to the form again. The list is skipped at each step.
        QTest::keyClick(other->entry, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(area->activeSubWindow(), childOf(form));
        QTest::keyClick(form->entry, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(area->activeSubWindow(), childOf(other));
        // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier.
        QTest::keyClick(other->entry, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(area->activeSubWindow(), childOf(form));
        // Looks at the activations in between, not just at the final state. The signal can also
        // carry a null window, which passes.
        for (int i = 0; i < activated.size(); ++i) {
            QVERIFY(activated.at(i).at(0).value<QMdiSubWindow*>() != childOf(list));
        }
    }

    // The Window menu lists the open windows, the active one checked; an entry activates its window.
    // Cascade keeps a form above the caller that waits for it.
    void windowMenuListsAndArranges() {
        auto& context = m_test->context();
        auto* list = new ButtonsWindow(context, "BrowseQUORVA", {});
        list->start();
        auto* form = new ButtonsWindow(context, "UpdateQUORVA", {});
        form->setCaller(list);
        form->start();
        auto* other = new ButtonsWindow(context, "BrowseCategories", {});
        other->start();
        // The Window menu is found through its "tile" action, as the first object that the action
        // was added to.
        auto* windowMenu = m_frame->actionFor(u"tile"_s)->associatedObjects().first();
        auto* menu = qobject_cast<QMenu*>(windowMenu);
        QVERIFY(menu != nullptr);
        // Emitted by hand so that the menu brings its window entries up to date without being
        // opened on screen.
        Q_EMIT menu->aboutToShow();
        QStringList entries;
        for (auto* action : menu->actions()) {
            if (action->objectName().startsWith(u"openWindow"_s)) {
                // The star marks the checked entry, so one comparison covers both the texts and
                // the check mark.
                entries.push_back(action->text() + (action->isChecked() ? u" *"_s : QString()));
            }
        }
        // The windows are numbered in the order they were opened, and the last one started is
        // active.
        QCOMPARE(entries,
                 (QStringList{u"&1 BrowseQUORVA"_s, u"&2 UpdateQUORVA"_s, u"&3 BrowseCategories *"_s}));
        // Entry 2 is the form, which was not active before.
        menu->findChild<QAction*>(u"openWindow2"_s)->trigger();
        QCOMPARE(m_frame->mdiArea()->activeSubWindow(), childOf(form));

        m_frame->mdiArea()->setActiveSubWindow(childOf(other));
        m_frame->actionFor(u"cascade"_s)->trigger();
        // StackingOrder lists the windows from bottom to top, so the higher index is the window in
        // front.
        const auto stacked = m_frame->mdiArea()->subWindowList(QMdiArea::StackingOrder);
        QVERIFY(stacked.indexOf(childOf(form)) > stacked.indexOf(childOf(list)));
    }

private:
    // Declared before the frame, so that the frame is destroyed first even without cleanup().
    std::optional<test::GuiTestContext> m_test;
    std::unique_ptr<gui::Main> m_frame;
};

QTEST_MAIN(TestFrameKeyboard)
#include "TestFrameKeyboard.moc"
