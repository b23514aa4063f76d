/*
 * Works the Options window as a user would, finding its controls by object name, and then compares
 * the result in several places: the options the context holds in memory, the options loaded back
 * from the store and, for the file's key, the passwords a newly made store opens with. Each test
 * starts with a new context, a session on its store and the options loaded into that context.
 * Tests that need a password put its hash into those options and, where the stored state matters,
 * save them before the window is made. The session is closed whenever the data file is to be put
 * under another key.
 */
#include "gui/shell/DataFileKey.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/Setup.h"
#include "shell/PasswordHash.h"
#include "store/Configuration.h"
#include "store/Rekey.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

class TestSetup final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        m_session.emplace(m_test->store());
        // The window and the tests work on this copy in the context. Tests take it by reference,
        // change it and, where needed, save it.
        m_test->context().options() = store::loadOptions(*m_session, m_test->context().winIni());
    }
    // The session was built on the context's store and so has to go before the context.
    void cleanup() {
        m_session.reset();
        m_test.reset();
    }

    void controlsAndTexts() {
        gui::Setup setup(m_test->context());
        QCOMPARE(setup.windowTitle(), u"Options"_s);
        QCOMPARE(setup.findChild<QTabWidget*>()->tabText(0), u"General"_s);
        // The blank at the end belongs to the expected text.
        QCOMPARE(setup.findChild<QCheckBox*>(u"noTray"_s)->text(),
                 u"&Do not place in tray when minimized "_s);
        auto* secure = setup.findChild<QCheckBox*>(u"secure"_s);
        QCOMPARE(secure->text(), u"&Restrict using password"_s);
        QCOMPARE(secure->toolTip(), u"Restrict access with password protection"_s);
        auto* group = setup.findChild<QGroupBox*>(u"doubleClickAction"_s);
        QCOMPARE(group->title(), u"Double-click on list will"_s);
        QCOMPARE(group->toolTip(), u"Action to be taken when double-click on list received"_s);
        QCOMPARE(setup.findChild<QRadioButton*>(u"startUrl"_s)->text(), u"&Start URL"_s);
        QCOMPARE(setup.findChild<QRadioButton*>(u"editRecord"_s)->text(), u"&Edit Record"_s);
        QCOMPARE(setup.findChild<QPushButton*>(u"okButton"_s)->text(), u"&OK"_s);
        QCOMPARE(setup.findChild<QPushButton*>(u"cancelButton"_s)->text(), u"Cancel"_s);
        // Start URL is the action as first loaded; cancelRestoresTheAction() relies on the same
        // starting value.
        QVERIFY(setup.findChild<QRadioButton*>(u"startUrl"_s)->isChecked());
        QVERIFY(!setup.windowIcon().isNull());
        const auto note = setup.findChild<QLabel*>(u"passwordNote"_s)->text();
        QVERIFY2(note.contains(u"without it they cannot be read"_s), qPrintable(note));
        QVERIFY2(note.contains(u"The Backup program copies the files encrypted as they are"_s),
                 qPrintable(note));
    }

    // While the file is under a start-up password, a new one is stored only when the program
    // closes, together with the file put under it: until then the file opens with the stored one.
    void aNewPasswordKeysTheFileWhenTheProgramCloses() {
        auto& options = m_test->context().options();
        options.secure = 1;
        options.password = *shell::hashPassword("old one");
        store::saveOptions(*m_session, m_test->context().winIni(), options);
        // The file is put under its key with no session open on it; a new session is then made on
        // the same store for the window.
        m_session.reset();
        // Brings about the starting state: Rekeyed confirms that the file really went under "old
        // one", without which the later checks would prove nothing.
        QCOMPARE(store::keyDataFileAsOptionsSay(m_test->store(), options, "old one").status,
                 store::RekeyOutcome::Status::Rekeyed);
        m_session.emplace(m_test->store());
        {
            // The inner block destroys the window before the session is closed and the file is
            // given its new key.
            gui::Setup setup(m_test->context());
            setup.findChild<QLineEdit*>(u"password"_s)->setText(u"new one"_s);
            setup.findChild<QLineEdit*>(u"retypedPassword"_s)->setText(u"new one"_s);
            setup.findChild<QPushButton*>(u"okButton"_s)->click();
        }
        // OK was pressed, yet the stored hash must still be the old one: a hash of "new one"
        // beside a file that opens with "old one" would not fit together.
        QVERIFY(
            store::passwordAccepted(store::loadOptions(*m_session, m_test->context().winIni()), "old one"));
        m_session.reset();
        gui::keyDataFileAtClose(m_test->context());
        // A second store object is used so that the answer comes from the file and not from a key
        // the context's store already has.
        store::Store next(m_test->errors());
        // The old password is tried first; after that refusal the same store must still open with
        // the new one.
        QVERIFY(!next.unlock("old one"));
        QVERIFY(next.unlock("new one"));
        store::Session reader(next);
        QVERIFY(store::passwordAccepted(store::loadOptions(reader, m_test->context().winIni()), "new one"));
        QVERIFY(m_test->messages().shown().empty());
    }

    // OK stores the four options; the password only as a salted hash.
    void okStoresTheOptions() {
        {
            gui::Setup setup(m_test->context());
            setup.findChild<QCheckBox*>(u"noTray"_s)->setChecked(true);
            setup.findChild<QCheckBox*>(u"secure"_s)->setChecked(true);
            setup.findChild<QLineEdit*>(u"password"_s)->setText(u"Open Sesame"_s);
            setup.findChild<QLineEdit*>(u"retypedPassword"_s)->setText(u"Open Sesame"_s);
            setup.findChild<QRadioButton*>(u"editRecord"_s)->setChecked(true);
            setup.findChild<QPushButton*>(u"okButton"_s)->click();
        }
        const auto stored = store::loadOptions(*m_session, m_test->context().winIni());
        QCOMPARE(stored.doubleClickAction, "Edit Record");
        QCOMPARE(stored.noTray, 1);
        QCOMPARE(stored.secure, 1);
        QVERIFY(shell::isPasswordHash(stored.password));
        // The hash cannot be compared with a fixed text, so it is checked through
        // verifyPassword(), also with other letter case, which must fail.
        QVERIFY(shell::verifyPassword("Open Sesame", stored.password));
        QVERIFY(!shell::verifyPassword("open sesame", stored.password));
        // A salted hash differs each time it is made, so equal texts show that memory and store
        // hold the same one.
        QCOMPARE(m_test->context().options().password, stored.password);
    }

    // The action takes effect at once; Cancel reads the stored one back.
    void cancelRestoresTheAction() {
        gui::Setup setup(m_test->context());
        // No button is pressed yet: choosing the action already changes the options in memory, but
        // not the stored ones.
        setup.findChild<QRadioButton*>(u"editRecord"_s)->setChecked(true);
        QCOMPARE(m_test->context().options().doubleClickAction, "Edit Record");
        setup.findChild<QPushButton*>(u"cancelButton"_s)->click();
        QCOMPARE(m_test->context().options().doubleClickAction, "Start URL");
        QCOMPARE(store::loadOptions(*m_session, m_test->context().winIni()).doubleClickAction, "Start URL");
    }

    // The password is never shown; a blank entry keeps it, "Clear password" removes it.
    void passwordStaysHidden_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("blank keeps it") << QString() << false << u"old one"_s;
        // Blanks alone count as no entry, so three of them must not become a password.
        QTest::newRow("blanks keep it") << u"   "_s << false << u"old one"_s;
        QTest::newRow("typed replaces it") << u"new one"_s << false << u"new one"_s;
        // An empty "accepted" stands for a password that is gone, and the test then takes its
        // first branch.
        QTest::newRow("cleared") << QString() << true << QString();
    }
    void passwordStaysHidden() {
        QFETCH(QString, typed);
        QFETCH(bool, clear);
        QFETCH(QString, accepted);
        auto& options = m_test->context().options();
        options.secure = 1;
        options.password = *shell::hashPassword("old one");
        store::saveOptions(*m_session, m_test->context().winIni(), options);
        gui::Setup setup(m_test->context());
        auto* password = setup.findChild<QLineEdit*>(u"password"_s);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The field starts empty although a password is stored, so the user is not shown even its
        // length.
        QCOMPARE(password->text(), QString());
        password->setText(typed);
        setup.findChild<QLineEdit*>(u"retypedPassword"_s)->setText(typed);
        setup.findChild<QCheckBox*>(u"clearPassword"_s)->setChecked(clear);
        setup.findChild<QPushButton*>(u"okButton"_s)->click();
        const auto stored = store::loadOptions(*m_session, m_test->context().winIni());
        if (accepted.isEmpty()) {
            QCOMPARE(stored.password, "");
            // Without a stored hash passwordAccepted() lets any entry through, so an arbitrary
            // word shows that the password is gone.
            QVERIFY(store::passwordAccepted(stored, "anything"));
        } else {
            QVERIFY(store::passwordAccepted(stored, accepted.toStdString()));
            // Guards against a password cleared by mistake, with which the check above would pass
            // as well.
            QVERIFY(!store::passwordAccepted(stored, "wrong"));
        }
    }

    // A new password typed differently the second time is refused and the window stays open.
    void retypedPasswordMustMatch() {
        auto& options = m_test->context().options();
        options.password = *shell::hashPassword("old one");
        store::saveOptions(*m_session, m_test->context().winIni(), options);
        gui::Setup setup(m_test->context());
        // The window is shown so that isVisible() can tell a refused OK, which leaves it open,
        // from an accepted one.
        setup.show();
        auto* password = setup.findChild<QLineEdit*>(u"password"_s);
        auto* retyped = setup.findChild<QLineEdit*>(u"retypedPassword"_s);
        password->setText(u"new one"_s);
        retyped->setText(u"new onr"_s);
        setup.findChild<QPushButton*>(u"okButton"_s)->click();
        // The whole list is compared, so exactly one message must have appeared.
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Options"});
        QVERIFY(setup.isVisible());
        // The refusal empties the entry, so the new password has to be typed again below.
        QCOMPARE(password->text(), QString());
        QVERIFY(
            store::passwordAccepted(store::loadOptions(*m_session, m_test->context().winIni()), "old one"));
        password->setText(u"new one"_s);
        // Blanks at the end make no difference: "new one" followed by two blanks matches "new
        // one", and the stored password is accepted without them.
        retyped->setText(u"new one  "_s);
        setup.findChild<QPushButton*>(u"okButton"_s)->click();
        QVERIFY(!setup.isVisible());
        QVERIFY(
            store::passwordAccepted(store::loadOptions(*m_session, m_test->context().winIni()), "new one"));
    }

    // Tab goes down the window as its controls stand, the double-click action before the link
    // option below it.
    void tabGoesDownTheWindow() {
        auto& options = m_test->context().options();
        // A password is set because the expected round includes the check box that clears it.
        options.password = *shell::hashPassword("old one");
        gui::Setup setup(m_test->context());
        setup.show();
        QVERIFY(QTest::qWaitForWindowActive(&setup));
        auto* first = setup.findChild<QCheckBox*>(u"noTray"_s);
        first->setFocus(Qt::TabFocusReason);
        QStringList visited;
        // The walk ends when the focus is back at the first control or lost. The limit of 20 stops
        // ends it as well if Tab circles without reaching the first control again.
        for (QWidget* at = first; visited.size() < 20;) {
            visited << at->objectName();
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            if (at == first || at == nullptr) {
                break;
            }
        }
        // Only startUrl stands for the two radio buttons, as Tab visits just the checked one of a
        // group. After the tab bar, the tenth stop, the focus is back at noTray.
        QCOMPARE(visited, (QStringList{u"noTray"_s, u"secure"_s, u"password"_s, u"retypedPassword"_s,
                                       u"clearPassword"_s, u"startUrl"_s, u"testSecureLinks"_s, u"okButton"_s,
                                       u"cancelButton"_s, u"qt_tabwidget_tabbar"_s}));
    }

private:
    std::optional<test::GuiTestContext> m_test;
    // Declared after the context whose store it uses, so it is destroyed first.
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestSetup)
#include "TestSetup.moc"
