#include "gui/export/ExportProcedures.h"
#include "gui/import/AskCategory.h"
#include "gui/import/ImportProcedures.h"
#include "gui/linkcheck/ValidateAllLinksWindow.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/reports/ReportProcedures.h"
#include "gui/shell/GetPassword.h"
#include "gui/shell/Main.h"
#include "gui/shell/Startup.h"
#include "support/FakeWindowSource.h"
#include "support/GuiTestContext.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QtTest>

#include <optional>
#include <set>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// The control a screen reader announces for `widget`: an editable combo box or a spin box for the
// entry inside it.
QWidget* announced(QWidget* widget) {
    if (qobject_cast<QLineEdit*>(widget) != nullptr &&
        (qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr ||
         qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) != nullptr)) {
        return widget->parentWidget();
    }
    return widget;
}

QString describe(const QWidget* widget) {
    QStringList path;
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (!at->objectName().isEmpty()) {
            path.prepend(at->objectName());
        }
        if (at->isWindow()) {
            path.prepend(at->windowTitle());
            break;
        }
    }
    return QString::fromLatin1(widget->metaObject()->className()) + u" "_s + path.join(u'/');
}

// Every shown control that takes the focus, without an accessible name, in `windows`.
QStringList unnamedControls(const QList<QWidget*>& windows) {
    QStringList unnamed;
    std::set<QWidget*> seen;
    for (auto* window : windows) {
        auto children = window->findChildren<QWidget*>();
        children.prepend(window);
        for (auto* child : children) {
            // Buttons of a tool bar take no focus but are read and pressed through the accessibility bus.
            const bool control = child->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(child);
            if (!control || !child->isVisible() || child->focusProxy() != nullptr) {
                continue;
            }
            auto* shown = announced(child);
            if (!seen.insert(shown).second) {
                continue;
            }
            auto* accessible = QAccessible::queryAccessibleInterface(shown);
            if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
                unnamed.push_back(describe(shown));
            } else if (qobject_cast<QComboBox*>(shown) != nullptr && shown->accessibleName().isEmpty() &&
                       accessible->relations(QAccessible::Label).isEmpty()) {
                // A combo box is read by its value; what it is for comes from its label.
                unnamed.push_back(describe(shown) + u" (no label)"_s);
            }
        }
    }
    return unnamed;
}

// Shown prompts (labels with an access key or ending in a colon) that name no control: a screen
// reader does not read them with the control they stand for, and their access key goes nowhere.
QStringList promptsWithoutBuddy(const QList<QWidget*>& windows) {
    QStringList lonely;
    for (auto* window : windows) {
        for (auto* label : window->findChildren<QLabel*>()) {
            const QString text = label->text().trimmed();
            const bool prompt = text.contains(u'&') || text.endsWith(u':');
            if (label->isVisible() && prompt && label->buddy() == nullptr &&
                label->textFormat() != Qt::RichText) {
                lonely.push_back(describe(label) + u" \""_s + text + u'"');
            }
        }
    }
    return lonely;
}

// The shown top-level windows and the frame's child windows.
QList<QWidget*> shownWindows() {
    QList<QWidget*> windows;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            windows.push_back(widget);
        }
    }
    return windows;
}

// The names of a list's column headers as the accessibility bus reads them.
QStringList columnHeaders(QAbstractItemView* view) {
    QStringList headers;
    auto* accessible = QAccessible::queryAccessibleInterface(view);
    for (int i = 0; accessible != nullptr && i < accessible->childCount(); ++i) {
        auto* child = accessible->child(i);
        if (child != nullptr && child->role() == QAccessible::ColumnHeader) {
            headers.push_back(child->text(QAccessible::Name));
        }
    }
    return headers;
}

QStringList namesOfWindowsAndControls() {
    return unnamedControls(shownWindows()) + promptsWithoutBuddy(shownWindows());
}

} // namespace

// Every window and dialog that a user can reach, opened the way the user opens them, with each
// control that takes the focus named for a screen reader.
class TestAccessibleNames final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        auto& context = m_test->context();
        context.setWindowSourceFactory([] { return std::make_unique<test::FakeWindowSource>(); });
        gui::registerShellProcedures(context.procedures());
        gui::registerLocationsProcedures(context);
        gui::registerLinkcheckProcedures(context);
        gui::registerImportProcedures(context.procedures());
        gui::registerExportProcedures(context.procedures());
        gui::registerReportProcedures(context.procedures());
        {
            store::Session session(m_test->store());
            test::addLocations(session, 4);
        }
        m_frame = std::make_unique<gui::Main>(context, [](gui::ProgramContext&) { return std::string(); });
        QVERIFY(m_frame->initialise());
    }
    void cleanup() {
        test::closeTopLevelWindows();
        m_frame.reset();
        m_test.reset();
    }

    // Every window the menus open, and every other registered window.
    void everyWindowNamesItsControls() {
        // Entries that start other programs or only arrange windows open nothing to look at.
        const std::set<QString> passedOver = {u"backup"_s, u"exit"_s,    u"homePage"_s,     u"support"_s,
                                              u"tile"_s,   u"cascade"_s, u"arrangeIcons"_s, u"printSetup"_s};
        std::set<QString> opened;
        for (auto* menu : m_frame->menuBar()->findChildren<QMenu*>()) {
            for (auto* action : menu->actions()) {
                if (action->menu() == nullptr && !action->isSeparator() && !action->objectName().isEmpty() &&
                    !passedOver.contains(action->objectName())) {
                    action->trigger();
                    opened.insert(action->objectName());
                    QCoreApplication::processEvents();
                }
            }
        }
        auto& context = m_test->context();
        for (const auto& name : context.procedures().names()) {
            if (!opened.contains(QString::fromStdString(name))) {
                (*context.procedures().find(name))(context);
                opened.insert(QString::fromStdString(name));
                QCoreApplication::processEvents();
            }
        }
        QTRY_VERIFY(m_frame->mdiArea()->subWindowList().size() > 15);
        const auto unnamed = namesOfWindowsAndControls();
        QVERIFY2(unnamed.isEmpty(), qPrintable(u"\n"_s + unnamed.join(u"\n"_s)));
    }

    // The forms and dialogs that the lists open, and the dialogs that ask during a run.
    void everyFormNamesItsControls() {
        auto* browse = startList(u"BrowseQUORVA"_s);
        QVERIFY(browse != nullptr);
        auto* list = browse->findChild<QAbstractItemView*>(u"list"_s);
        QCOMPARE(columnHeaders(list).size(), list->model()->columnCount());
        QCOMPARE(columnHeaders(list).front(), u"Link Test"_s);
        QVERIFY2(!columnHeaders(list).contains(QString()), qPrintable(columnHeaders(list).join(u", "_s)));
        for (const auto& button : {u"queryButton"_s, u"insertButton"_s}) {
            browse->findChild<QAbstractButton*>(button)->click();
            QCoreApplication::processEvents();
        }
        QWidget* form = nullptr;
        QTRY_VERIFY((form = m_frame->findChild<QWidget*>(u"UpdateQUORVA"_s)) != nullptr && form->isVisible());
        form->findChild<QAbstractButton*>(u"browseButton"_s)->click();

        auto* categories = startList(u"BrowseCategories"_s);
        QVERIFY(categories != nullptr);
        categories->findChild<QAbstractButton*>(u"insertButton"_s)->click();
        gui::AskCategory::ask(m_test->context(), nullptr, "Cat1", store::LocationsRecord{}, [](auto) {});
        auto* password = new gui::GetPassword(m_test->context());
        password->setAttribute(Qt::WA_DeleteOnClose);
        password->open();
        QCoreApplication::processEvents();
        const auto unnamed = namesOfWindowsAndControls();
        QVERIFY2(unnamed.isEmpty(), qPrintable(u"\n"_s + unnamed.join(u"\n"_s)));
    }

private:
    QWidget* startList(const QString& procedure) {
        m_frame->actionFor(procedure)->trigger();
        QWidget* list = nullptr;
        if (!QTest::qWaitFor([&] {
                list = m_frame->findChild<QWidget*>(procedure);
                return list != nullptr && list->isVisible();
            })) {
            return nullptr;
        }
        return list;
    }

    std::optional<test::GuiTestContext> m_test;
    std::unique_ptr<gui::Main> m_frame;
};

QTEST_MAIN(TestAccessibleNames)
#include "TestAccessibleNames.moc"
