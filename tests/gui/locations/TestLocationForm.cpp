/*
 * Drives a location form through typed keys, focus changes and button clicks, then checks the
 * form, the message boxes it raised and the records in the store. A fresh context, window host and
 * store session are built around each test and torn down in reverse order. Tests open the form
 * through startForm(), which starts it without entering a loop of its own, so the next statement
 * can already act on it. Message answers have to be queued before the form asks, because the
 * questions come up while the call is still running.
 */
#include "LocationsTestSupport.h"
#include "gui/locations/CategorySelect.h"
#include "gui/locations/LocationForm.h"
#include "gui/shell/ProgramContext.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <fstream>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// Keeps the last status text that reached the frame.
class StatusRecorder final : public QObject {
public:
    QString last;

protected:
    // Only listens: the base implementation returns false, so the status tip still travels on to
    // the widget being watched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StatusTip) {
            last = static_cast<QStatusTipEvent*>(event)->tip();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestLocationForm final : public QObject {
    Q_OBJECT
private slots:
    // The context must exist before the host is handed to it, and the session is opened on the
    // context's store, so this order is fixed.
    void init() {
        m_test.emplace();
        m_host.emplace();
        m_test->context().setHost(&*m_host);
        QApplication::setActiveWindow(&m_host->area());
        // Focus moves between widgets only take effect in an active window; without this wait the
        // tests that rely on Tab or setFocus() would fail at random.
        QVERIFY(QTest::qWaitForWindowActive(&m_host->area()));
        m_session.emplace(m_test->store());
        // The two names with a leading underscore are special categories, in mixed capitals on
        // purpose. Tests count on exactly these four records, and on Music and News being the
        // ordinary ones.
        for (const char* name : {"News", "_Before All", "_AFTER ALL", "Music"}) {
            test::addCategory(*m_session, name);
        }
    }
    // Runs after a failed test as well, so a form left open by an early return is closed here.
    void cleanup() {
        for (auto* child : m_host->area().subWindowList()) {
            child->close();
        }
        // Closed windows may be waiting for a deferred delete, which no event loop is running to
        // deliver. Forcing it now destroys them while the session, host and context they use still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_session.reset();
        m_host.reset();
        m_test.reset();
    }

    // The request travels as an int and is cast back in the test, so the enum needs no
    // registration with Qt's meta-type system.
    void titlesFollowTheRequest_data() {
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("title");
        QTest::newRow("insert") << int(shell::Request::Insert) << u"New Location"_s;
        QTest::newRow("change") << int(shell::Request::Change) << u"Edit Location"_s;
        QTest::newRow("none") << int(shell::Request::None) << u"Update Location Information"_s;
    }
    void titlesFollowTheRequest() {
        QFETCH(int, request);
        QFETCH(QString, title);
        const auto stored = test::addLocation(*m_session, "https://a.example/", "A", "News");
        // The same stored row id is passed for all three requests, so the title can differ only
        // because of the request.
        auto* form = startForm(shell::Request(request), stored.identity.rowId);
        QCOMPARE(form->windowTitle(), title);
        QCOMPARE(form->sheet()->tabText(0), u"General"_s);
        QCOMPARE(form->sheet()->tabText(1), u"Site Info"_s);
        QCOMPARE(form->sheet()->tabText(2), u"Custom"_s);
        QCOMPARE(form->browseButton()->statusTip(), u"Select Category"_s);
    }

    // The expected default is the text before "://" in the case it was typed, cut to ten
    // characters: "verylongscheme" gives "verylongsc". Lower-case "mailto:" is kept with its
    // colon, while "MAILTO:" has no "://" and does not match in capitals, so it ends as "?", like
    // a bare host.
    void keywordDefault_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("keyword");
        QTest::newRow("lower-case scheme") << u"http://a.example/"_s << u"http"_s;
        QTest::newRow("upper-case scheme") << u"HTTP://a.example/"_s << u"HTTP"_s;
        QTest::newRow("mail address") << u"mailto:me@a.example"_s << u"mailto:"_s;
        QTest::newRow("mail in capitals") << u"MAILTO:me@a.example"_s << u"?"_s;
        QTest::newRow("bare host") << u"www.a.example"_s << u"?"_s;
        QTest::newRow("long scheme") << u"verylongscheme://x"_s << u"verylongsc"_s;
    }
    // Typed into the real entry and left with Tab, as the user does.
    void keywordDefault() {
        QFETCH(QString, location);
        QFETCH(QString, keyword);
        auto* form = startForm(shell::Request::Insert, 0);
        form->locationEdit()->setFocus();
        QTest::keyClicks(form->locationEdit(), location);
        QTest::keyClick(form->locationEdit(), Qt::Key_Tab);
        QCOMPARE(form->keywordEdit()->text(), keyword);
    }

    // The default may fill an empty keyword only. Here "https" would be the derived value, and
    // "mine" must survive leaving the location field.
    void typedKeywordIsKept() {
        auto* form = startForm(shell::Request::Insert, 0);
        QTest::keyClicks(form->keywordEdit(), u"mine"_s);
        form->locationEdit()->setFocus();
        QTest::keyClicks(form->locationEdit(), u"https://b.example/"_s);
        QTest::keyClick(form->locationEdit(), Qt::Key_Tab);
        QCOMPARE(form->keywordEdit()->text(), u"mine"_s);
    }

    // An insert would derive "ftp" from this address. On a change, a blank keyword counts as the
    // user's choice and is stored blank again.
    void changedLocationKeepsItsBlankKeyword() {
        const auto stored = test::addLocation(*m_session, "https://a.example/", "A", "News");
        auto* form = startForm(shell::Request::Change, stored.identity.rowId);
        form->locationEdit()->setFocus();
        // With the old address selected, the first typed character replaces it instead of being
        // added to it.
        form->locationEdit()->selectAll();
        QTest::keyClicks(form->locationEdit(), u"ftp://c.example/"_s);
        QTest::keyClick(form->locationEdit(), Qt::Key_Tab);
        form->accept();
        // A form that has stopped running has accepted its contents, so the store can now be read
        // for the result.
        QVERIFY(!form->isRunning());
        QCOMPARE(test::allRecords(m_session->locations()).at(0).Keyword.str(), "");
        QCOMPARE(test::allRecords(m_session->locations()).at(0).Location.str(), "ftp://c.example/");
    }

    // The first column holds object names, which the test uses to find the control inside the
    // form.
    void focusShowsTheStatusText_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("status");
        QTest::newRow("description") << u"description"_s << u"Description of site"_s;
        QTest::newRow("category") << u"category"_s << u"Category"_s;
        QTest::newRow("keyword") << u"keyword"_s << u"Keyword (or alternate category)"_s;
        QTest::newRow("password") << u"password"_s << u"A password associated with this site"_s;
    }
    void focusShowsTheStatusText() {
        QFETCH(QString, control);
        QFETCH(QString, status);
        StatusRecorder recorder;
        // Installed before the form is created, so a status tip sent while the form opens is
        // recorded too. The recorder lives on the stack, and Qt drops the filter when it is
        // destroyed.
        m_host->area().installEventFilter(&recorder);
        auto* form = startForm(shell::Request::Insert, 0);
        form->findChild<QWidget*>(control)->setFocus();
        // Polls rather than comparing once, since the status text need not have reached the area
        // by the time setFocus() returns.
        QTRY_COMPARE(recorder.last, status);
    }

    // Four categories are stored but two are offered, in alphabetical order although News was
    // added before Music.
    void specialCategoriesAreNotOffered() {
        auto* form = startForm(shell::Request::Insert, 0);
        QStringList offered;
        for (int row = 0; row < form->categoryCombo()->count(); ++row) {
            offered.push_back(form->categoryCombo()->itemText(row));
        }
        QCOMPARE(offered, (QStringList{u"Music"_s, u"News"_s}));
    }

    void completionIgnoresLetterCase() {
        auto* form = startForm(shell::Request::Insert, 0);
        form->categoryCombo()->setFocus();
        QTest::keyClicks(form->categoryCombo()->lineEdit(), u"mu"_s);
        // Compared in lower case because the test is about finding Music from "mu", not about
        // which capitals end up in the entry.
        QCOMPARE(form->categoryCombo()->currentText().toLower(), u"music"_s);
    }

    // A special category is missing from the drop-down but is still valid when typed, since it
    // does exist in the categories table. An empty name is refused like an unknown one.
    void categoryCheck_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("stored");
        QTest::newRow("unknown") << u"Nowhere"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("known") << u"News"_s << true;
        QTest::newRow("special typed by hand") << u"_Before All"_s << true;
    }
    void categoryCheck() {
        QFETCH(QString, category);
        QFETCH(bool, stored);
        auto* form = startForm(shell::Request::Insert, 0);
        form->locationEdit()->setText(u"https://d.example/"_s);
        form->categoryCombo()->setEditText(category);
        form->accept();
        // Refusal leaves the form running and the table empty; acceptance closes the form and
        // stores one record. Both are checked so that neither can happen without the other.
        QCOMPARE(form->isRunning(), !stored);
        QCOMPARE(test::allRecords(m_session->locations()).size(), stored ? 1u : 0u);
        if (!stored) {
            const auto shown = m_test->messages().shown();
            QCOMPARE(shown.size(), 1u);
            QCOMPARE(shown[0].caption, "Field contents error");
            QCOMPARE(shown[0].text, "The value of Category must be found in the Categories file.");
            QCOMPARE(form->sheet()->currentIndex(), 0);
        }
        // No name typed here is added as a category.
        QCOMPARE(test::allRecords(m_session->categories()).size(), 4u);
    }

    // Tab checks the category whichever control comes next; a click on "&Browse" does not, as the
    // lookup is how the user finds the name.
    void leavingTheComboChecksTheCategory() {
        auto* form = startForm(shell::Request::Insert, 0);
        form->categoryCombo()->setFocus();
        QTest::keyClicks(form->categoryCombo()->lineEdit(), u"Zzz"_s);
        form->browseButton()->setFocus(Qt::MouseFocusReason);
        // Lets a check that was queued by the focus change run before the test claims that no
        // message appeared.
        QCoreApplication::processEvents();
        QVERIFY(m_test->messages().shown().empty());
        for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            // Clearing first makes each pass see its own message alone, so Tab and Backtab are
            // judged separately.
            m_test->messages().clear();
            form->categoryCombo()->setFocus();
            QTest::keyClick(form->categoryCombo()->lineEdit(), key);
            QCOMPARE(m_test->messages().captions(), (std::vector<std::string>{"Field contents error"}));
            // Focus has to be back on the combo, otherwise the next pass would not start from the
            // field in error.
            QVERIFY(form->categoryCombo()->hasFocus());
        }
    }

    void duplicateLocation() {
        test::addLocation(*m_session, "https://a.example/", "A", "News");
        auto* form = startForm(shell::Request::Insert, 0);
        // Differs from the stored address only in capitals, which shows that the location key
        // ignores letter case.
        form->locationEdit()->setText(u"HTTPS://A.EXAMPLE/"_s);
        form->categoryCombo()->setEditText(u"News"_s);
        form->accept();
        QVERIFY(form->isRunning());
        QCOMPARE(m_test->messages().shown().at(0).text,
                 "Adding this record creates a duplicate entry for the key: Site Location");
    }

    // The uniqueness rule also holds for changes: the second record may not take the first one's
    // address, even in other capitals. The form stays open so the user can correct it.
    void changeToAStoredAddressIsRefused() {
        test::addLocation(*m_session, "https://a.example/", "A", "News");
        const auto second = test::addLocation(*m_session, "https://b.example/", "B", "News");
        auto* form = startForm(shell::Request::Change, second.identity.rowId);
        form->locationEdit()->setText(u"https://A.example/"_s);
        form->accept();
        QVERIFY(form->isRunning());
        QCOMPARE(QString::fromStdString(m_test->messages().captions().at(0)), u"Record was not updated"_s);
    }

    void browseButtonTakesTheSelectedCategory() {
        auto* form = startForm(shell::Request::Insert, 0);
        form->categoryCombo()->setEditText(u"Mus"_s);
        // No row is picked by hand in the window this opens, so the test relies on Music being the
        // current row there when "Mus" was in the entry.
        form->browseButton()->click();
        auto* select = test::openWindow<gui::CategorySelect>(*m_host);
        QVERIFY(select != nullptr);
        // The form is disabled while the selection window is open and must be enabled again once a
        // category has been taken.
        QVERIFY(!form->isEnabled());
        select->selectButton()->click();
        QCOMPARE(form->categoryCombo()->currentText(), u"Music"_s);
        QVERIFY(form->isEnabled());
    }

    void passwordIsMaskedUntilRevealed() {
        auto stored = test::addLocation(*m_session, "https://a.example/", "A", "News");
        auto* form = startForm(shell::Request::Change, stored.identity.rowId);
        QCOMPARE(form->passwordEdit()->echoMode(), QLineEdit::Password);
        form->revealButton()->click();
        QCOMPARE(form->passwordEdit()->echoMode(), QLineEdit::Normal);
        form->revealButton()->click();
        QCOMPARE(form->passwordEdit()->echoMode(), QLineEdit::Password);
    }

    // The question about the shortcut depends on two things: the recorded file name ends in ".url"
    // in some mix of capitals, and the file still exists. So "Site.URL" is asked about, while
    // "gone.url" and "site.htm" are not.
    void deleteAsksAboutTheShortcutFirst_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("shortcutAnswer");
        QTest::addColumn<int>("deleteAnswer");
        QTest::addColumn<bool>("asked");
        const int yes = int(shell::MessageAnswer::Yes);
        const int no = int(shell::MessageAnswer::No);
        QTest::newRow("shortcut, both yes") << u"site.url"_s << true << yes << yes << true;
        QTest::newRow("shortcut kept, location deleted") << u"Site.URL"_s << true << no << yes << true;
        QTest::newRow("shortcut deleted, location kept") << u"site.Url"_s << true << yes << no << true;
        QTest::newRow("shortcut gone") << u"gone.url"_s << false << yes << yes << false;
        QTest::newRow("not a shortcut") << u"site.htm"_s << true << yes << yes << false;
    }
    void deleteAsksAboutTheShortcutFirst() {
        QFETCH(QString, fileName);
        QFETCH(bool, exists);
        QFETCH(int, shortcutAnswer);
        QFETCH(int, deleteAnswer);
        QFETCH(bool, asked);
        const std::string file = (std::filesystem::current_path() / fileName.toStdString()).string();
        if (exists) {
            std::ofstream(file) << "[InternetShortcut]\nURL=https://a.example/\n";
        }
        auto stored = test::addLocation(*m_session, "https://a.example/", "A", "News");
        stored.OriginalFilename = file;
        {
            store::TableUse use(m_session->locations());
            QCOMPARE(m_session->locations().update(stored), store::StoreResult::Ok);
        }
        // Answers are taken in the order they were queued. One queued for a question that is never
        // asked would be used up by the delete confirmation instead.
        if (asked) {
            m_test->messages().queueAnswer(shell::MessageAnswer(shortcutAnswer));
        }
        m_test->messages().queueAnswer(shell::MessageAnswer(deleteAnswer));
        auto* form = new gui::LocationForm(m_test->context(), shell::Request::Delete, stored.identity.rowId);
        // Both questions are asked and answered inside this call, so the messages can be read
        // right after it. The form pointer is not used again.
        gui::FormWindow::call(form, nullptr, [](shell::Response, std::int64_t) {});
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), asked ? 2u : 1u);
        if (asked) {
            QCOMPARE(shown[0].caption, "Remove Link");
            QCOMPARE(shown[0].text, "Delete original MSIE shortcut?\n\n" + file);
            QCOMPARE(shown[0].icon, shell::MessageIcon::Exclamation);
            QCOMPARE(shown[0].defaultAnswer, shell::MessageAnswer::Yes);
        }
        QCOMPARE(shown.back().caption, "Confirm Delete");
        // The two answers act independently. With yes for the shortcut and no for the location,
        // the file is gone but one record remains; with no and yes, the file stays and the table
        // is empty.
        QCOMPARE(std::filesystem::exists(file),
                 exists && !(asked && shortcutAnswer == int(shell::MessageAnswer::Yes)));
        QCOMPARE(test::allRecords(m_session->locations()).size(),
                 deleteAnswer == int(shell::MessageAnswer::Yes) ? 0u : 1u);
    }

    void siteInfoShowsTheDates() {
        auto stored = test::addLocation(*m_session, "https://a.example/", "A", "News");
        stored.LastVisit = *shell::dayNumber(2026, 12, 1);
        {
            store::TableUse use(m_session->locations());
            QCOMPARE(m_session->locations().update(stored), store::StoreResult::Ok);
        }
        auto* form = startForm(shell::Request::Change, stored.identity.rowId);
        auto* lastVisit = form->findChild<QLineEdit*>(u"lastVisit"_s);
        QCOMPARE(lastVisit->text().toStdString(), shell::shortDate(stored.LastVisit));
        // This date was not set on the record, and an unset date shows as an empty field rather
        // than as some first day of the calendar.
        QVERIFY(form->findChild<QLineEdit*>(u"lastValidated"_s)->text().isEmpty());
    }

    // A long address shows its start; the rating takes the room of its two digits, not of the form.
    void fieldsShowWhatMatters() {
        // 24 + 200 + 9 characters, 233 in all, far more than the entry can show at once.
        const std::string address = "https://www.example.org/" + std::string(200, 'p') + "/end.html";
        auto stored = test::addLocation(*m_session, address, "A", "News", 10);
        auto* form = startForm(shell::Request::Change, stored.identity.rowId);
        QCOMPARE(form->locationEdit()->cursorPosition(), 0);
        auto* rating = form->ratingSpin();
        // Bounded from both sides: wide enough for its own size hint, yet less than half as wide
        // as the address entry.
        QVERIFY(rating->width() >= rating->sizeHint().width());
        QVERIFY(rating->width() < form->locationEdit()->width() / 2);
    }

    // Return in a field is OK; Escape is Cancel.
    void returnAndEscape() {
        auto* form = startForm(shell::Request::Insert, 0);
        form->locationEdit()->setText(u"https://new.example/"_s);
        form->categoryCombo()->setEditText(u"News"_s);
        form->locationEdit()->setFocus();
        QTest::keyClick(form->locationEdit(), Qt::Key_Return);
        QVERIFY(!form->isRunning());
        QCOMPARE(test::allRecords(m_session->locations()).size(), 1u);
        // A second form is needed because Return has already ended the first one.
        auto* cancelled = startForm(shell::Request::Insert, 0);
        cancelled->locationEdit()->setText(u"https://other.example/"_s);
        QTest::keyClick(cancelled->locationEdit(), Qt::Key_Escape);
        QVERIFY(!cancelled->isRunning());
        // Still the one record from the first form, so Escape discarded the typed address.
        QCOMPARE(test::allRecords(m_session->locations()).size(), 1u);
    }

private:
    // The form is not owned by the test; cleanup() closes it through the host. Tests also call
    // isRunning() on the returned pointer just after the form has closed, so it must not be
    // destroyed before deferred deletes are delivered.
    gui::LocationForm* startForm(shell::Request request, std::int64_t id) {
        auto* form = new gui::LocationForm(m_test->context(), request, id);
        // The response is ignored here, as the tests judge the outcome by the form, the messages
        // and the store.
        gui::FormWindow::call(form, nullptr, [](shell::Response, std::int64_t) {});
        return form;
    }

    // Held as optionals so that each test starts from new objects at fixed addresses. The
    // declaration order matches the dependencies, so destroying the class would also release the
    // session first.
    std::optional<test::GuiTestContext> m_test;
    std::optional<test::MdiHost> m_host;
    std::optional<store::Session> m_session;
};

// Supplies main() with a QApplication. The include below it is needed because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestLocationForm)
#include "TestLocationForm.moc"
