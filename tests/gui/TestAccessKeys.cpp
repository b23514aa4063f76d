/*
 * Collects the texts that underline an access key in each menu and window, and reports letters
 * used twice within one scope. The helpers turn a menu or a window into lists of texts, and
 * clashes() compares each list by letter. The test class starts the real frame with one stored
 * location, opens the registered procedures and some further forms, and expects an empty report.
 * Clashes are gathered over all scopes before the check, so one failure lists them together.
 */
#include "gui/export/ExportProcedures.h"
#include "gui/import/ImportProcedures.h"
#include "gui/linkcheck/ValidateAllLinksWindow.h"
#include "gui/locations/CategoriesBrowse.h"
#include "gui/locations/CategoryForm.h"
#include "gui/locations/EmbeddedList.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsListMenu.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/platform/TrayIcon.h"
#include "gui/reports/ReportProcedures.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/Startup.h"
#include "support/GuiTestContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QtTest>

#include <map>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// The underlined letter of a text, upper case; none when it has no "&" before a letter.
std::optional<QChar> accessKey(const QString& text) {
    // Stops one short of the end, so a trailing "&" names no letter.
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        if (text[at] == u'&') {
            // A doubled "&" is drawn as a plain ampersand, so both are skipped: "Save && E&xit"
            // yields X, not a blank or E.
            if (text[at + 1] == u'&') {
                ++at;
                continue;
            }
            return text[at + 1].toUpper();
        }
    }
    return std::nullopt;
}

// "Alt+X: A, B" for every letter that two entries of one scope underline.
QStringList clashes(const QString& scope, const std::vector<QString>& texts) {
    std::map<QChar, QStringList> byKey;
    for (const auto& text : texts) {
        if (const auto key = accessKey(text)) {
            byKey[*key] << text;
        }
    }
    QStringList found;
    for (const auto& [key, owners] : byKey) {
        if (owners.size() > 1) {
            found << scope + u": Alt+"_s + key + u" for "_s + owners.join(u", "_s);
        }
    }
    return found;
}

// isVisibleTo asks whether the widget would show if the scope did, so a hidden scope can be
// checked too. Comparing window() leaves out dialogs that are children of the scope but windows of
// their own.
bool shownIn(const QWidget* widget, const QWidget* scope) {
    return widget->isVisibleTo(scope) && widget->window() == scope->window();
}

// The controls' texts that the user sees in one window as it is now: buttons, labels that lead to
// a control, group titles and the tabs of its sheets.
std::vector<QString> shownTexts(QWidget* scope) {
    std::vector<QString> texts;
    for (auto* button : scope->findChildren<QAbstractButton*>()) {
        if (shownIn(button, scope)) {
            texts.push_back(button->text());
        }
    }
    for (auto* label : scope->findChildren<QLabel*>()) {
        // In Qt a label's "&" works as an access key only when the label has a buddy to pass the
        // focus to.
        if (shownIn(label, scope) && label->buddy() != nullptr) {
            texts.push_back(label->text());
        }
    }
    for (auto* group : scope->findChildren<QGroupBox*>()) {
        if (shownIn(group, scope)) {
            texts.push_back(group->title());
        }
    }
    for (auto* bar : scope->findChildren<QTabBar*>()) {
        if (shownIn(bar, scope)) {
            // Tab titles are taken from all tabs, not just the current one, because they can be
            // reached whichever page shows.
            for (int tab = 0; tab < bar->count(); ++tab) {
                texts.push_back(bar->tabText(tab));
            }
        }
    }
    return texts;
}

// A window in every state of its sheets and page stacks: each page shown in turn (a wizard's too).
QStringList windowClashes(QWidget* window) {
    const QString name = window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
    QStringList found = clashes(name, shownTexts(window));
    // QTabWidget keeps its pages in a QStackedWidget, so this turns the tabs of a sheet as well as
    // a wizard's pages. One stack is turned at a time, while the others stay on the page they had.
    for (auto* pages : window->findChildren<QStackedWidget*>()) {
        if (pages->window() != window->window()) {
            continue;
        }
        const int shown = pages->currentIndex();
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            found << clashes(name + u" / page "_s + QString::number(page + 1), shownTexts(window));
        }
        // Puts the first page back, so the next stack is checked against the window's own state.
        pages->setCurrentIndex(shown);
    }
    return found;
}

// Each menu is a scope of its own: a letter may recur in a submenu, but not among its siblings.
// Submenus are checked by recursion and named by their path, such as "menu bar > File", while
// separators and hidden actions are passed over.
QStringList menuClashes(const QString& scope, const QList<QAction*>& actions) {
    std::vector<QString> texts;
    QStringList found;
    for (auto* action : actions) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        texts.push_back(action->text());
        if (auto* menu = action->menu()) {
            found << menuClashes(scope + u" > "_s + QString(action->text()).remove(u'&'), menu->actions());
        }
    }
    found << clashes(scope, texts);
    return found;
}

// Gives the first MDI child whose content is a W, or null when none is open, so callers can also
// use it to wait for a window.
template <class W> W* openContent(QMdiArea* area) {
    for (auto* child : area->subWindowList()) {
        if (auto* content = qobject_cast<W*>(child->widget())) {
            return content;
        }
    }
    return nullptr;
}

} // namespace

// Every window and menu of the program, opened as a user opens them: no access key is underlined
// twice in one menu or one window, whichever tab of the window shows.
class TestAccessKeys final : public QObject {
    Q_OBJECT
private slots:
    // Procedures are registered and the record stored before the frame starts, as the frame opens
    // the locations list during its start. The test waits for that list because both tests work
    // through it.
    void init() {
        m_test.emplace();
        auto& context = m_test->context();
        gui::registerShellProcedures(context.procedures());
        gui::registerLocationsProcedures(context);
        gui::registerLinkcheckProcedures(context);
        gui::registerImportProcedures(context.procedures());
        gui::registerExportProcedures(context.procedures());
        gui::registerReportProcedures(context.procedures());
        {
            // A short-lived session of its own, closed before the frame is created.
            store::Session session(m_test->store());
            test::addCategory(session, "News");
            test::addLocation(session, "https://news.example/", "News site", "News", 5);
        }
        m_frame.emplace(context, [](gui::ProgramContext&) { return std::string(); });
        auto tray = std::make_unique<gui::TrayIcon>();
        // The frame takes ownership of the tray icon; this plain pointer is valid only until
        // m_frame is reset.
        m_tray = tray.get();
        m_frame->addCompanion(std::move(tray));
        QVERIFY(m_frame->initialise());
        m_frame->closeSplash();
        QTRY_VERIFY(openContent<gui::LocationsBrowse>(m_frame->mdiArea()) != nullptr);
    }
    void cleanup() {
        m_frame->close();
        // The frame refers to the context, so it has to go before m_test does.
        m_frame.reset();
        test::closeTopLevelWindows();
        m_test.reset();
    }

    void noLetterTwiceInOneMenu() {
        QStringList found = menuClashes(u"menu bar"_s, m_frame->menuBar()->actions());
        found << menuClashes(u"tray menu"_s, m_tray->menu()->actions());
        auto* browse = openContent<gui::LocationsBrowse>(m_frame->mdiArea());
        found << menuClashes(u"list popup"_s, browse->popupMenu()->actions());
        found << menuClashes(u"list menu"_s, browse->listMenu()->actions());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void noLetterTwiceInOneWindow() {
        auto& context = m_test->context();
        // The questions some of them ask first are answered Yes; those with a list open a form.
        for (const auto& name : context.procedures().names()) {
            // Queued before the call, since a procedure may put its question while it is still
            // opening.
            m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
            context.openProcedure(name);
            // Lets windows that open through posted events appear before the next procedure
            // starts.
            QCoreApplication::processEvents();
        }
        auto* area = m_frame->mdiArea();
        // The query and the forms below are reached from buttons in windows that are already open,
        // so these clicks must follow the loop above.
        openContent<gui::LocationsBrowse>(area)->findChild<QPushButton*>(u"queryButton"_s)->click();
        openContent<gui::LocationsBrowse>(area)->insertButton()->click();
        auto* categories = openContent<gui::CategoriesBrowse>(area);
        QVERIFY(categories != nullptr);
        categories->insertButton()->click();
        auto* category = openContent<gui::CategoryForm>(area);
        QVERIFY(category != nullptr);
        // The fragment list is on the second tab, so that tab is shown before its insert button
        // opens the form for a fragment.
        category->sheet()->setCurrentIndex(1);
        category->fragments()->insertButton()->click();
        QCoreApplication::processEvents();

        QStringList found;
        int windows = 0;
        for (auto* child : area->subWindowList()) {
            found << windowClashes(child->widget());
            ++windows;
        }
        for (auto* window : QApplication::topLevelWidgets()) {
            // The frame is left out because its child widgets include every MDI window, whose
            // letters would be mixed into one scope. Its menu bar and the menus are covered by the
            // other test.
            if (window->isVisible() && window != &*m_frame && qobject_cast<QMenu*>(window) == nullptr) {
                found << windowClashes(window);
                ++windows;
            }
        }
        // Without a lower limit, a run in which few windows opened would find no clashes and pass.
        QVERIFY2(windows >= 15, qPrintable(QString::number(windows)));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

private:
    std::optional<test::GuiTestContext> m_test;
    std::optional<gui::Main> m_frame;
    gui::TrayIcon* m_tray = nullptr;
};

QTEST_MAIN(TestAccessKeys)
#include "TestAccessKeys.moc"
