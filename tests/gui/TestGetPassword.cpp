/*
 * Checks the "Security Check" window and the password test made at startup.
 * gui::GetPassword::ask() blocks in a modal loop, so answerSecurityCheck() has to be called before
 * it and does its typing from a timer inside that loop. startupCheck() needs no window: it passes
 * a lambda as the asker and notes whether it was called. The two halves meet in the text
 * "**Cancelled**", which ask() returns after Cancel and which the startup check must refuse.
 */
#include "gui/shell/GetPassword.h"
#include "gui/shell/ProgramContext.h"
#include "shell/PasswordHash.h"
#include "support/GuiTestContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// Answers the next "Security Check" window once it shows.
void answerSecurityCheck(QObject* context, const QString& typed, bool ok) {
    // A zero timer fires when an event loop next runs, here the one inside ask(). The values are
    // captured by copy because this function has returned by then.
    QTimer::singleShot(0, context, [typed, ok] {
        auto* window = qobject_cast<gui::GetPassword*>(QApplication::activeModalWidget());
        QVERIFY(window != nullptr);
        QTest::keyClicks(window->findChild<QLineEdit*>(u"password"_s), typed);
        window->findChild<QPushButton*>(ok ? u"okButton"_s : u"cancelButton"_s)->click();
    });
}

} // namespace

class TestGetPassword final : public QObject {
    Q_OBJECT
private slots:
    void init() { m_test.emplace(); }
    void cleanup() { m_test.reset(); }

    void asksAndReturnsTheEntry_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("entry");
        QTest::newRow("OK") << true << u"Open Sesame"_s;
        QTest::newRow("Cancel") << false << u"**Cancelled**"_s;
    }
    void asksAndReturnsTheEntry() {
        QFETCH(bool, ok);
        QFETCH(QString, entry);
        // The Cancel row types the password as well, so its result shows that the entry is dropped
        // on Cancel.
        answerSecurityCheck(this, u"Open Sesame"_s, ok);
        QCOMPARE(QString::fromStdString(gui::GetPassword::ask(m_test->context())), entry);
        // Closing the window has also written its position entry under the window's name.
        QCOMPARE(m_test->positions().file().read("GetPassword", "Maximize"), "No");
    }

    void windowTexts() {
        // The window is built but not shown; its texts and the current procedure are in place
        // after construction alone.
        gui::GetPassword window(m_test->context());
        QCOMPARE(window.windowTitle(), u"Security Check"_s);
        QCOMPARE(window.findChild<QLabel*>()->text(), u"Confirm Password:"_s);
        auto* entry = window.findChild<QLineEdit*>(u"password"_s);
        QCOMPARE(entry->echoMode(), QLineEdit::Password);
        QCOMPARE(entry->maxLength(), 50);
        QCOMPARE(window.findChild<QPushButton*>(u"okButton"_s)->text(), u"&OK"_s);
        QCOMPARE(m_test->errors().currentProcedure(), "GetPassword");
    }

    void startupCheck_data() {
        QTest::addColumn<int>("secure");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("check off") << 0 << u"Open Sesame"_s << QString() << false << true;
        QTest::newRow("no password set") << 1 << QString() << QString() << false << true;
        QTest::newRow("right password") << 1 << u"Open Sesame"_s << u"Open Sesame"_s << true << true;
        // Blanks at the end of the entry are forgiven, while the next row shows that letter case
        // counts.
        QTest::newRow("trailing blanks") << 1 << u"Open Sesame"_s << u"Open Sesame  "_s << true << true;
        QTest::newRow("other letter case") << 1 << u"Open Sesame"_s << u"open sesame"_s << true << false;
        QTest::newRow("cancelled") << 1 << u"Open Sesame"_s << u"**Cancelled**"_s << true << false;
    }
    void startupCheck() {
        QFETCH(int, secure);
        QFETCH(QString, password);
        QFETCH(QString, typed);
        QFETCH(bool, asked);
        QFETCH(bool, accepted);
        auto& options = m_test->context().options();
        options.secure = secure;
        // The options hold a hash rather than the password, as the check expects. An empty
        // password is left unhashed, which stands for none being set.
        options.password = password.isEmpty() ? std::string() : *shell::hashPassword(password.toStdString());
        bool wasAsked = false;
        // With the check off or no password set, the asker must not be called at all, so wasAsked
        // is compared along with the result.
        const bool result = gui::startupPasswordAccepted(m_test->context(), [&](gui::ProgramContext&) {
            wasAsked = true;
            return typed.toStdString();
        });
        QCOMPARE(wasAsked, asked);
        QCOMPARE(result, accepted);
    }

private:
    std::optional<test::GuiTestContext> m_test;
};

QTEST_MAIN(TestGetPassword)
#include "TestGetPassword.moc"
