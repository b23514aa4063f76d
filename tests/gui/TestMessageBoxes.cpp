/*
 * Checks how message requests turn into message boxes and how the user's reaction turns into an
 * answer. Some tests inspect a box from createMessageBox() without showing it; others show one
 * through QtMessagePresenter, directly or by way of ErrorManager. Showing a box blocks until it is
 * answered, so the click or key press is queued with a timer beforehand. The last test puts a
 * responder in the box's place to see which thread a worker's message is handled on.
 */
#include "gui/shell/QtMessagePresenter.h"
#include "gui/shell/QtStrings.h"
#include "shell/ErrorManager.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace qv;

class TestMessageBoxes final : public QObject {
    Q_OBJECT
private slots:
    // The responder is static and so shared by all presenters. Left in place it would answer the
    // boxes of later tests, and the one set below refers to a local variable of its test.
    void cleanup() { gui::QtMessagePresenter::setResponder(nullptr); }

    void boxFollowsLevel_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QString>("text");
        // The question is the one row with a warning icon and two buttons; the others expect the
        // information icon and a single OK, even at the fatal and program levels.
        QTest::newRow("user question")
            << 9 << int(QMessageBox::Warning) << QStringList{u"&Yes"_s, u"&No"_s} << u"&Yes"_s
            << u"Are you sure you want to delete the highlighted record?"_s;
        QTest::newRow("notify") << 24 << int(QMessageBox::Information) << QStringList{u"&OK"_s} << u"&OK"_s
                                << u"The Procedure BrowseQUORVA has not been defined."_s;
        QTest::newRow("fatal")
            << 23 << int(QMessageBox::Information) << QStringList{u"&OK"_s} << u"&OK"_s
            << u"File (URLDATA.TPS) could not be opened.  Error: bad (26).  Press OK to end this "
               u"application"_s;
        QTest::newRow("program")
            << 39 << int(QMessageBox::Information) << QStringList{u"&OK"_s} << u"&OK"_s
            << u"Attempt to use file (URLDATA.TPS) before it was opened  Press OK to end this "
               u"application"_s;
    }
    void boxFollowsLevel() {
        QFETCH(int, number);
        QFETCH(int, icon);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(QString, text);
        // One set of arguments serves all rows, and each text takes what it needs: message 24 uses
        // the procedure name, 39 the file name, and 23 the file name with the error as "bad (26)".
        // Message 9 uses none.
        shell::MessageArgs args{
            .file = "URLDATA.TPS", .message = "BrowseQUORVA", .errorText = "bad", .errorCode = 26};
        // The lookup result is dereferenced directly, so a row must use a number that
        // findMessage() knows.
        const auto request = shell::messageBoxFor(*shell::findMessage(number), args, "Main");
        const auto box = gui::createMessageBox(request, nullptr);
        QCOMPARE(box->windowTitle(), gui::toQt(shell::findMessage(number)->title));
        QCOMPARE(box->text(), text);
        QCOMPARE(int(box->icon()), icon);
        QStringList shown;
        for (auto* button : box->buttons()) {
            shown.push_back(button->text());
        }
        // Both lists are sorted so that only the set of buttons counts, not the order in which the
        // box returns them.
        shown.sort();
        buttons.sort();
        QCOMPARE(shown, buttons);
        QCOMPARE(box->defaultButton()->text(), defaultButton);
        // A message is a dialog: no minimise or maximise button.
        const auto flags = box->windowFlags();
        // CustomizeWindowHint drops the default title bar buttons, so the close button has to be
        // asked for explicitly and the other two stay away.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) &&
                !flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    // A real box, answered by a click on its "No" button.
    void realBoxReturnsTheClickedAnswer() {
        // Queued before raise(), which does not return while the box is open. The timer fires
        // inside the box's own event loop, finds the box as the active modal widget, and the click
        // on No ends that loop.
        QTimer::singleShot(0, this, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            box->button(QMessageBox::No)->click();
        });
        gui::QtMessagePresenter presenter;
        shell::ErrorManager errors(presenter);
        // No to the delete question reaches the caller as Level::Cancel, not as a button value.
        QCOMPARE(errors.raise(shell::msg::ConfirmDelete), shell::Level::Cancel);
    }

    void escapeGoesNoFurther() {
        QTimer::singleShot(0, this, [] {
            auto* box = QApplication::activeModalWidget();
            QVERIFY(box != nullptr);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // No escapeAnswer is given, and Yes is the default. Escape must still yield No, so it does
        // not simply press the default button.
        gui::QtMessagePresenter presenter;
        QCOMPARE(presenter.show({.caption = "Q",
                                 .text = "?",
                                 .buttons = shell::MessageButtons::YesNo,
                                 .defaultAnswer = shell::MessageAnswer::Yes}),
                 shell::MessageAnswer::No);
    }

    // A question whose No goes on with something ("Ignore current clipboard contents?") escapes to Yes.
    void escapeCanMeanYes() {
        QTimer::singleShot(0, this,
                           [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
        // The same buttons with the roles swapped: the default is No, and escapeAnswer makes
        // Escape yield Yes. The default button and the Escape answer are set independently.
        gui::QtMessagePresenter presenter;
        QCOMPARE(presenter.show({.caption = "Q",
                                 .text = "Ignore?",
                                 .buttons = shell::MessageButtons::YesNo,
                                 .defaultAnswer = shell::MessageAnswer::No,
                                 .escapeAnswer = shell::MessageAnswer::Yes}),
                 shell::MessageAnswer::Yes);
    }

    // Yes, No and Ignore: No is the default, Escape carries on as Ignore does.
    void ignoreQuestionEscapesToIgnore() {
        // One request serves both halves of the test: a box that is only inspected, then one that
        // is shown and escaped. It sets no escapeAnswer, so Ignore comes from the three-button set
        // itself, where a plain Yes/No question gives No.
        const shell::MessageBoxRequest request{.caption = "Question",
                                               .text = "Preview?",
                                               .buttons = shell::MessageButtons::YesNoIgnore,
                                               .defaultAnswer = shell::MessageAnswer::No};
        const auto box = gui::createMessageBox(request, nullptr);
        QStringList shown;
        for (auto* button : box->buttons()) {
            shown.push_back(button->text());
        }
        shown.sort();
        QCOMPARE(shown, (QStringList{u"&Ignore"_s, u"&No"_s, u"&Yes"_s}));
        QCOMPARE(box->defaultButton()->text(), u"&No"_s);
        QTimer::singleShot(0, this,
                           [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
        gui::QtMessagePresenter presenter;
        QCOMPARE(presenter.show(request), shell::MessageAnswer::Ignore);
    }

    // A worker's message is shown on the GUI thread and the worker waits for the answer.
    void workerMessageIsShownOnTheGuiThread() {
        QThread* shownOn = nullptr;
        // Stands in for the box and notes the thread it is called on, which is compared with the
        // application's thread at the end.
        gui::QtMessagePresenter::setResponder([&shownOn](const shell::MessageBoxRequest&) {
            shownOn = QThread::currentThread();
            return shell::MessageAnswer::No;
        });
        gui::QtMessagePresenter presenter;
        shell::ErrorManager errors(presenter);
        auto future = QtConcurrent::run([&errors] { return errors.raise(shell::msg::ConfirmCancel); });
        // The wait keeps the GUI event loop turning. Asking for result() straight away would block
        // this thread while the worker waits for it to handle the message, and neither would go
        // on.
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 5000);
        QCOMPARE(future.result(), shell::Level::Cancel);
        QCOMPARE(shownOn, qApp->thread());
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "TestMessageBoxes.moc"
