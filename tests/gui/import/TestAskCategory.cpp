/*
 * Works the category dialog, and the add and change form behind it, the way a user would: widgets
 * are found by object name, filled in and clicked. init builds a new context and session for each
 * test, and cleanup takes them down. ask() opens the dialog with a callback that puts the reply
 * into m_answer, where the tests look once a button was clicked or the window closed. The last
 * test goes through the blocking asker instead, with a worker thread waiting for what the main
 * thread does to the dialog.
 */
#include "gui/import/AskCategory.h"
#include "gui/import/GuiCategoryAsker.h"
#include "gui/import/UpdateCategoriesNoMDI.h"
#include "gui/shell/ListView.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// A closed window may still exist as a widget, so isRunning() decides. allWidgets() has no fixed
// order: with two running windows of the type, either could come back.
template <class W> W* openWindowOf() {
    for (auto* widget : QApplication::allWidgets()) {
        if (auto* window = qobject_cast<W*>(widget); window != nullptr && window->isRunning()) {
            return window;
        }
    }
    return nullptr;
}

QStringList listedCategories(gui::AskCategory* window) {
    QStringList names;
    auto* model = window->list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names << model->index(row, 0).data().toString();
    }
    return names;
}

} // namespace

class TestAskCategory final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        m_session.emplace(m_test->store());
        // The two names with an underscore differ in case and must both stay out of the list,
        // which leaves News in row 0 and Tools in row 1.
        for (const char* name : {"News", "_before all", "_AFTER ALL", "Tools"}) {
            test::addCategory(*m_session, name);
        }
        m_location.Location = "https://site.example.com/page";
        m_location.Description = "A page of the site";
    }
    void cleanup() {
        test::closeTopLevelWindows();
        // The session was made from the context's store, so it has to go before the context.
        m_session.reset();
        m_test.reset();
    }

    void showsTheLocationTheGuessAndNoSpecialCategory() {
        // The blanks after the guess are deliberate: the label is expected without them.
        auto* window = ask("Folder   ");
        QCOMPARE(window->windowTitle(), u"Category Assignment"_s);
        QCOMPARE(window->findChild<QLineEdit*>(u"location"_s)->text(), u"https://site.example.com/page"_s);
        QCOMPARE(window->findChild<QLineEdit*>(u"description"_s)->text(), u"A page of the site"_s);
        QCOMPARE(window->findChild<QLabel*>(u"bestGuess"_s)->text(), u"Best Guess:  Folder"_s);
        QCOMPARE(listedCategories(window), (QStringList{u"News"_s, u"Tools"_s}));
    }

    void answers_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected"); // "-" for no answer
        QTest::newRow("Select takes the highlighted category") << u"selectButton"_s << u"Tools"_s;
        QTest::newRow("Use Best Guess takes the guess") << u"useBestGuessButton"_s << u"Folder"_s;
        QTest::newRow("closing the window answers nothing") << QString() << u"-"_s;
    }
    void answers() {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        auto* window = ask("Folder");
        // Row 1 is Tools. The guess, Folder, is not in the list, so the answers of the two buttons
        // cannot be mistaken for each other.
        window->list()->setCurrentRow(1);
        if (button.isEmpty()) {
            window->closeWindow();
        } else {
            window->findChild<QPushButton*>(button)->click();
        }
        // The outer optional tells that the callback ran, the inner one whether it brought a
        // category. Closing the window must still run it, with an empty inner value that becomes
        // "-".
        QVERIFY(m_answer.has_value());
        QCOMPARE(m_answer->has_value() ? QString::fromStdString(**m_answer) : u"-"_s, expected);
    }

    void insertAddsACategoryThroughItsForm() {
        auto* window = ask("Folder");
        window->insertButton()->click();
        auto* form = openWindowOf<gui::UpdateCategoriesNoMDI>();
        QVERIFY(form != nullptr);
        QCOMPARE(form->windowTitle(), u"Category Will Be Added"_s);
        QVERIFY(!window->isEnabled());

        form->okButton()->click();
        QCOMPARE(m_test->messages().shown().at(0).caption, "Missing Information");
        QCOMPARE(m_test->messages().shown().at(0).text, "\"Category\" must be entered.");

        auto* name = form->findChild<QLineEdit*>(u"category"_s);
        // Differs from the stored News in case alone and still counts as a duplicate; the form
        // stays open for another try.
        name->setText(u"news"_s);
        form->okButton()->click();
        QCOMPARE(m_test->messages().shown().at(1).caption, "Duplicate Key Error");
        QVERIFY(form->isRunning());

        name->setText(u"Recipes"_s);
        form->okButton()->click();
        QVERIFY(!form->isRunning());
        QCOMPARE(listedCategories(window), (QStringList{u"News"_s, u"Recipes"_s, u"Tools"_s}));
        // Recipes sorts between News and Tools and becomes the current row, so Select returns it
        // without a further choice.
        QCOMPARE(window->list()->currentRow(), 1);
        window->findChild<QPushButton*>(u"selectButton"_s)->click();
        QCOMPARE(m_answer.value(), std::optional<std::string>("Recipes"));
    }

    void changeRequestNamesItsTitle() {
        auto* form = new gui::UpdateCategoriesNoMDI(m_test->context(), shell::Request::Change, 1);
        form->start();
        QCOMPARE(form->windowTitle(), u"Category Will Be Changed"_s);
        QCOMPARE(form->findChild<QLineEdit*>(u"category"_s)->text(), u"News"_s);
        form->cancel();
    }

    // A run on a worker thread waits while the dialog is on the screen.
    void workerWaitsForTheAnswer() {
        gui::GuiCategoryAsker asker(m_test->context(), nullptr);
        // Starts with a value, so that the empty result at the end must have come from the worker.
        std::optional<std::string> answer = "unset";
        std::thread worker([&] { answer = asker.askCategory("Guess", m_location); });
        // QTRY_VERIFY keeps the event loop turning, which the dialog needs to appear while the
        // worker waits.
        QTRY_VERIFY(openWindowOf<gui::AskCategory>() != nullptr);
        openWindowOf<gui::AskCategory>()->closeWindow();
        // join() blocks this thread, so the dialog must be closed before it. The answer is read
        // after it, when the worker no longer writes.
        worker.join();
        QCOMPARE(answer, std::nullopt);
    }

private:
    gui::AskCategory* ask(const std::string& guess) {
        // Clears the reply of an earlier dialog, which could otherwise pass for this one's.
        m_answer.reset();
        return gui::AskCategory::ask(m_test->context(), nullptr, guess, m_location,
                                     [this](std::optional<std::string> category) { m_answer = category; });
    }

    std::optional<test::GuiTestContext> m_test;
    std::optional<store::Session> m_session;
    store::LocationsRecord m_location;
    std::optional<std::optional<std::string>> m_answer;
};

QTEST_MAIN(TestAskCategory)
#include "TestAskCategory.moc"
