/*
 * Tests the windows around categories: the browse, the form with its lists of fragments and
 * locations, the list of locations limited to one category, and the selection window. They run as
 * subwindows of an MDI host, from which a test fetches a window that was opened by a button or a
 * procedure name. Results are checked in the widgets, in the recorded messages and in the store,
 * where a separate session reads the records. Locations and fragments carry the name of their
 * category, so renaming or deleting one has to reach those tables too. Answers must be queued
 * before the step that asks.
 */
#include "LocationsTestSupport.h"
#include "gui/locations/CategoriesBrowse.h"
#include "gui/locations/CategoryForm.h"
#include "gui/locations/CategoryLocationsBrowse.h"
#include "gui/locations/CategorySelect.h"
#include "gui/locations/EmbeddedList.h"
#include "gui/locations/FragmentForm.h"
#include "gui/locations/LocationForm.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/shell/ProgramContext.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

class TestCategoryWindows final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        m_host.emplace();
        // The context is given the address of the host inside the optional, so the host must stay
        // in place while windows are open.
        m_test->context().setHost(&*m_host);
        QApplication::setActiveWindow(&m_host->area());
        // Keyboard focus belongs to the active window, and some tests type into the forms or check
        // where the focus is.
        QVERIFY(QTest::qWaitForWindowActive(&m_host->area()));
        m_session.emplace(m_test->store());
    }
    void cleanup() {
        for (auto* child : m_host->area().subWindowList()) {
            child->close();
        }
        // Closed windows are deleted by a posted event. Delivering it here removes them while the
        // session, the host and the context still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_session.reset();
        m_host.reset();
        m_test.reset();
    }

    void browseShowsItsTexts() {
        test::addCategory(*m_session, "News");
        // The procedure can only be opened by name after it has been registered. Tests that
        // construct their window directly do without this.
        gui::registerLocationsProcedures(m_test->context());
        m_test->context().openProcedure("BrowseCategories");
        auto* browse = test::openWindow<gui::CategoriesBrowse>(*m_host);
        QVERIFY(browse != nullptr);
        QCOMPARE(browse->windowTitle(), u"Browse Categories"_s);
        const auto texts = test::labelTexts(browse);
        QVERIFY(texts.contains(u"Add, Edit, or Remove URL Categories here."_s));
        QVERIFY(texts.contains(u"\"_Before All\", you can position HTML code"_s));
        QVERIFY(texts.contains(u"backgrounds, sounds, frames, etc.)"_s));
        QCOMPARE(browse->findChild<QGroupBox*>(u"tip"_s)->title(), u"Tip:"_s);
        QCOMPARE(browse->sheet()->tabText(0), u"Category"_s);
        // The ampersand marks the access key and is part of the button's text.
        QCOMPARE(browse->insertButton()->text(), u"&New"_s);
        QCOMPARE(browse->changeButton()->text(), u"&Edit"_s);
        QCOMPARE(browse->locationsButton()->text(), u"Locations for this Category"_s);
        QCOMPARE(browse->model()->rowCount(), 1);
        QCOMPARE(browse->statusText(), u"1 category"_s);
        // Categories added elsewhere (an import) are counted when the import says so.
        test::addCategory(*m_session, "Tools");
        m_test->context().refreshNotice().post();
        QTRY_COMPARE(browse->statusText(), u"2 categories"_s);
    }

    void locationsForThisCategory() {
        test::addCategory(*m_session, "News");
        test::addCategory(*m_session, "Tools");
        test::addLocation(*m_session, "https://a.example/", "A", "Tools");
        // This location belongs to the other category and must not appear in the limited list
        // below.
        test::addLocation(*m_session, "https://b.example/", "B", "News");
        auto* browse = new gui::CategoriesBrowse(m_test->context());
        browse->start();
        // The list is sorted by name, so News is row 0 and Tools is row 1.
        browse->list()->setCurrentRow(1);
        browse->locationsButton()->click();
        auto* locations = test::openWindow<gui::CategoryLocationsBrowse>(*m_host);
        QVERIFY(locations != nullptr);
        QCOMPARE(locations->category(), "Tools");
        QCOMPARE(locations->model()->rowCount(), 1);
        QCOMPARE(
            locations->model()->data(locations->model()->index(0, 0), Qt::DisplayRole).toString().trimmed(),
            u"https://a.example/"_s);
        // The browse is locked while the list of locations is open and becomes usable again as
        // soon as that closes.
        QVERIFY(!browse->isEnabled());
        locations->closeButton()->click();
        QVERIFY(browse->isEnabled());
    }

    void secondStartBringsTheFirstForward() {
        gui::registerLocationsProcedures(m_test->context());
        m_test->context().openProcedure("BrowseCategories");
        m_test->context().openProcedure("BrowseCategories");
        // Both calls together leave one subwindow, so the second did not create another.
        QCOMPARE(m_host->area().subWindowList().size(), 1);
    }

    void emptyNameIsMissingInformation() {
        auto* form = startForm(shell::Request::Insert, 0);
        form->accept();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), 1u);
        QCOMPARE(shown[0].caption, "Missing Information");
        QCOMPARE(shown[0].text, "\"Category\" must be entered.");
        // The refusal is no end of the form: it stays open for the missing name to be entered, and
        // nothing has been stored.
        QVERIFY(form->isRunning());
        QVERIFY(test::allRecords(m_session->categories()).empty());
    }

    // A pasted name of several lines, or one with a tab, is refused with the focus on it.
    void nameOfSeveralLinesIsRefused_data() {
        // The request travels through the test table as an int and is cast back to its enum in the
        // test.
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("pasted");
        QTest::newRow("new, line break") << int(shell::Request::Insert) << u"Two\nlines"_s;
        QTest::newRow("new, tab") << int(shell::Request::Insert) << u"Tab\tbed"_s;
        QTest::newRow("rename, line break") << int(shell::Request::Change) << u"News\r\nDaily"_s;
    }
    void nameOfSeveralLinesIsRefused() {
        QFETCH(int, request);
        QFETCH(QString, pasted);
        test::addCategory(*m_session, "News");
        // A change needs the id of an existing record; a new category starts with 0.
        auto* form =
            startForm(shell::Request(request), request == int(shell::Request::Change) ? idOf("News") : 0);
        // The text is set directly, as a pasted one would be. A line break cannot be typed, since
        // Enter in a line edit is a command and not a character.
        form->categoryEdit()->setText(pasted);
        form->accept();
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Invalid Category"});
        QVERIFY(form->isRunning());
        QCOMPARE(form->focusWidget(), form->categoryEdit());
        // The same result holds for all rows: no second record was added by an insert, and the
        // rename did not reach the stored name.
        QCOMPARE(test::allRecords(m_session->categories()).size(), 1u);
        QCOMPARE(test::allRecords(m_session->categories())[0].Category.str(), "News");
    }

    // Escape with a typed name asks before the name is lost; No keeps the form, an unchanged form
    // goes without a word.
    void escapeWithChangesAsksFirst() {
        auto* unchanged = startForm(shell::Request::Insert, 0);
        // Nothing was typed, so there is nothing to lose and no answer needs to be queued.
        QTest::keyClick(unchanged->categoryEdit(), Qt::Key_Escape);
        QVERIFY(!unchanged->isRunning());
        QVERIFY(m_test->messages().shown().empty());

        auto* form = startForm(shell::Request::Insert, 0);
        QTest::keyClicks(form->categoryEdit(), u"Typed"_s);
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        QTest::keyClick(form->categoryEdit(), Qt::Key_Escape);
        // One caption in total: the unchanged form before this one did not ask anything.
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Changes will be lost!"});
        QCOMPARE(m_test->messages().shown()[0].text, "Are you sure you want to cancel?");
        QVERIFY(form->isRunning());
        // The same form is asked a second time, so the earlier No did not switch the question off.
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        QTest::keyClick(form->categoryEdit(), Qt::Key_Escape);
        QVERIFY(!form->isRunning());
        QVERIFY(test::allRecords(m_session->categories()).empty());
    }

    void titlesFollowTheRequest_data() {
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("title");
        QTest::newRow("insert") << int(shell::Request::Insert) << u"New Category"_s;
        QTest::newRow("change") << int(shell::Request::Change) << u"Edit Category"_s;
    }
    void titlesFollowTheRequest() {
        QFETCH(int, request);
        QFETCH(QString, title);
        test::addCategory(*m_session, "News");
        // The insert row also passes the id of an existing record, so the title has to come from
        // the request and not from whether a record is given.
        auto* form = startForm(shell::Request(request), idOf("News"));
        QCOMPARE(form->windowTitle(), title);
        QCOMPARE(form->sheet()->tabText(0), u"General"_s);
        QCOMPARE(form->sheet()->tabText(1), u"HTML"_s);
        QCOMPARE(form->sheet()->tabText(2), u"Locations"_s);
    }

    void duplicateNameStaysOpen_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("same case") << u"News"_s;
        // The key on the category name ignores case, so "NEWS" collides with the stored "News".
        QTest::newRow("other case") << u"NEWS"_s;
    }
    void duplicateNameStaysOpen() {
        QFETCH(QString, typed);
        test::addCategory(*m_session, "News");
        auto* form = startForm(shell::Request::Insert, 0);
        QTest::keyClicks(form->categoryEdit(), typed);
        form->accept();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), 1u);
        QCOMPARE(shown[0].caption, "Duplicate Key Error");
        // The message names the violated key, here the one on the category name.
        QCOMPARE(shown[0].text, "Adding this record creates a duplicate entry for the key: Category");
        QVERIFY(form->isRunning());
        QCOMPARE(test::allRecords(m_session->categories()).size(), 1u);
    }

    void renameCarriesFragmentsAndLocations() {
        test::addCategory(*m_session, "Old");
        test::addLocation(*m_session, "https://a.example/", "A", "Old");
        test::addLocation(*m_session, "https://b.example/", "B", "Old");
        test::addFragment(*m_session, "Old", "Before Category");
        auto* form = startForm(shell::Request::Change, idOf("Old"));
        // The lists must be filled before the rename, otherwise the checks after it would say
        // nothing about records being carried along.
        QCOMPARE(form->locations()->model()->rowCount(), 2);
        QCOMPARE(form->fragments()->model()->rowCount(), 1);
        form->categoryEdit()->clear();
        QTest::keyClicks(form->categoryEdit(), u"New"_s);
        form->accept();
        QVERIFY(!form->isRunning());
        // Both locations refer to the category by name, so the rename has to rewrite each of them.
        // The fragment below follows the same rule.
        for (const auto& location : test::allRecords(m_session->locations())) {
            QCOMPARE(location.Category.str(), "New");
        }
        QCOMPARE(test::allRecords(m_session->catHtml()).at(0).Category.str(), "New");
    }

    void renameToAnotherCategoryIsRefused() {
        test::addCategory(*m_session, "Old");
        test::addCategory(*m_session, "Taken");
        auto* form = startForm(shell::Request::Change, idOf("Old"));
        form->categoryEdit()->setText(u"Taken"_s);
        form->accept();
        QVERIFY(form->isRunning());
        // A name already taken is reported differently on a rename than on an insert, where the
        // caption is "Duplicate Key Error".
        QCOMPARE(QString::fromStdString(m_test->messages().captions().at(0)), u"Record was not updated"_s);
    }

    void deleteCascades_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }
    void deleteCascades() {
        QFETCH(bool, yes);
        test::addCategory(*m_session, "Gone");
        test::addCategory(*m_session, "Kept");
        for (int n = 0; n < 3; ++n) {
            test::addLocation(*m_session, "https://" + std::to_string(n) + ".example/", "L", "Gone");
        }
        test::addLocation(*m_session, "https://kept.example/", "K", "Kept");
        test::addFragment(*m_session, "Gone", "Before Category");
        test::addFragment(*m_session, "Gone", "After Category");
        // The confirmation is asked while the form is being called, so the answer has to be ready
        // by then.
        m_test->messages().queueAnswer(yes ? shell::MessageAnswer::Yes : shell::MessageAnswer::No);
        auto* form = new gui::CategoryForm(m_test->context(), shell::Request::Delete, idOf("Gone"));
        // Stays empty until the callback has run. It is read directly after the call, so a delete
        // must be asked, carried out and answered before call() returns.
        std::optional<shell::Response> response;
        gui::FormWindow::call(form, nullptr, [&](shell::Response r, std::int64_t) { response = r; });
        QCOMPARE(m_test->messages().captions().at(0), "Confirm Delete");
        QCOMPARE(*response, yes ? shell::Response::Completed : shell::Response::Cancelled);
        // Three locations in Gone and one in Kept make 4. A confirmed delete leaves the 1 of Kept,
        // removes both fragments and takes the categories from 2 to 1; a declined one leaves the
        // counts as they were.
        QCOMPARE(test::allRecords(m_session->locations()).size(), yes ? 1u : 4u);
        QCOMPARE(test::allRecords(m_session->catHtml()).size(), yes ? 0u : 2u);
        QCOMPARE(test::allRecords(m_session->categories()).size(), yes ? 1u : 2u);
    }

    // A fragment added while the category is still being typed belongs to the name typed so far.
    void newFragmentStartsBeforeCategory() {
        auto* form = startForm(shell::Request::Insert, 0);
        QTest::keyClicks(form->categoryEdit(), u"Fresh"_s);
        // Index 1 is the HTML tab, which holds the list of fragments.
        form->sheet()->setCurrentIndex(1);
        form->fragments()->insertButton()->click();
        auto* fragment = test::openWindow<gui::FragmentForm>(*m_host);
        QVERIFY(fragment != nullptr);
        QCOMPARE(fragment->windowTitle(), u"New HTML"_s);
        // A new fragment starts with this type, which the test of duplicate fragments relies on as
        // well.
        QVERIFY(fragment->typeButton("Before Category")->isChecked());
        QCOMPARE(fragment->typeButton("Replace Title")->text(), u"&Replace Title"_s);
        QVERIFY(test::labelTexts(fragment).contains(u"HTML code here ->"_s));
        fragment->htmlEdit()->setPlainText(u"<hr>"_s);
        fragment->accept();
        QCOMPARE(form->fragments()->model()->rowCount(), 1);
        form->cancel();
        // The fragment was stored when its own form was accepted. Cancelling the category form
        // therefore does not remove it, and it keeps the name that was typed at that moment.
        const auto fragments = test::allRecords(m_session->catHtml());
        QCOMPARE(fragments.size(), 1u);
        QCOMPARE(fragments[0].Category.str(), "Fresh");
        QCOMPARE(fragments[0].TypeOfHTML.str(), "Before Category");
        QCOMPARE(fragments[0].HTMLtoAdd.str(), "<hr>");
    }

    void secondFragmentOfATypeIsADuplicate() {
        test::addCategory(*m_session, "News");
        test::addFragment(*m_session, "News", "Before Category");
        auto* form = startForm(shell::Request::Change, idOf("News"));
        form->fragments()->insertButton()->click();
        auto* fragment = test::openWindow<gui::FragmentForm>(*m_host);
        // Accepted without a change, the fragment has the starting type "Before Category", which
        // News already has.
        fragment->accept();
        QVERIFY(fragment->isRunning());
        QCOMPARE(m_test->messages().shown().at(0).text,
                 "Adding this record creates a duplicate entry for the key: Category - Add HTML");
        // The key consists of category and type together, so another type is enough to make the
        // fragment acceptable in the same form.
        fragment->typeButton("After Category Title")->setChecked(true);
        fragment->accept();
        QVERIFY(!fragment->isRunning());
        // One fragment was there before and one was added; the refused attempt left no row.
        QCOMPARE(form->fragments()->model()->rowCount(), 2);
    }

    void locationFromALimitedListHasTheCategory_data() {
        QTest::addColumn<bool>("fromForm");
        QTest::newRow("category form") << true;
        QTest::newRow("locations by category") << false;
    }
    void locationFromALimitedListHasTheCategory() {
        QFETCH(bool, fromForm);
        test::addCategory(*m_session, "Tools");
        // Both ways lead to the same location form. What differs is the list whose insert button
        // opens it.
        if (fromForm) {
            auto* form = startForm(shell::Request::Change, idOf("Tools"));
            form->locations()->insertButton()->click();
        } else {
            auto* browse = new gui::CategoryLocationsBrowse(m_test->context(), "Tools");
            browse->start();
            QCOMPARE(browse->windowTitle(), u"Browse Location by Category"_s);
            browse->insertButton()->click();
        }
        auto* location = test::openWindow<gui::LocationForm>(*m_host);
        QVERIFY(location != nullptr);
        // The category is filled in before anything is typed, so the test enters only the address
        // and still expects the record under Tools.
        QCOMPARE(location->categoryCombo()->currentText(), u"Tools"_s);
        QTest::keyClicks(location->locationEdit(), u"https://tool.example/"_s);
        location->accept();
        QVERIFY(!location->isRunning());
        QCOMPARE(test::allRecords(m_session->locations()).at(0).Category.str(), "Tools");
    }

    void selectListsTheSpecialCategoriesAndHandsBackTheChoice() {
        for (const char* name : {"_Before All", "_After All", "Music", "News"}) {
            test::addCategory(*m_session, name);
        }
        // Two levels of optional keep two answers apart: the outer one tells whether the callback
        // has run, the inner one whether it brought a category.
        std::optional<std::optional<std::string>> chosen;
        // In name order "Mz" falls between "Music" and "News", so the selection opens on "News",
        // and the button hands that name back without another row being picked.
        gui::CategorySelect::run(m_test->context(), nullptr, "Mz",
                                 [&](std::optional<std::string> name) { chosen = name; });
        auto* select = test::openWindow<gui::CategorySelect>(*m_host);
        QVERIFY(select != nullptr);
        QCOMPARE(select->windowTitle(), u"Select Category"_s);
        // The two names with a leading underscore are counted too, so the selection offers the
        // special categories beside the ordinary ones.
        QCOMPARE(select->model()->rowCount(), 4);
        QVERIFY(select->selectButton()->isVisible());
        // "Mz" is not a category: the list opens on the next one.
        select->selectButton()->click();
        QVERIFY(chosen.has_value());
        QCOMPARE(chosen->value_or(""), "News");
    }

    void positionIsStoredWhenMoved() {
        test::addCategory(*m_session, "News");
        auto* browse = new gui::CategoriesBrowse(m_test->context());
        browse->start();
        // Opening the window alone stores nothing, so the position found later must come from the
        // move.
        QVERIFY(!m_test->positions().restore("BrowseCategories").has_value());
        // The frame is moved and not the browse inside it, as the place on the host's area belongs
        // to the frame.
        browse->frameWindow()->move(37, 29);
        // The position is not expected at once; it may be written a little after the move.
        QTRY_VERIFY(m_test->positions().restore("BrowseCategories").has_value());
    }

private:
    // Starts the form without a parent window and with a callback that does nothing, since these
    // tests judge the form by whether it is still running. The form is returned so that a test can
    // type into it and accept or cancel it.
    gui::CategoryForm* startForm(shell::Request request, std::int64_t id) {
        auto* form = new gui::CategoryForm(m_test->context(), request, id);
        gui::FormWindow::call(form, nullptr, [](shell::Response, std::int64_t) {});
        return form;
    }
    // Returns the row id of the category with this exact name, or 0 when there is none, which is
    // also the id the tests pass for a new record.
    std::int64_t idOf(const std::string& category) {
        for (const auto& record : test::allRecords(m_session->categories())) {
            if (record.Category == category) {
                return record.identity.rowId;
            }
        }
        return 0;
    }

    std::optional<test::GuiTestContext> m_test;
    std::optional<test::MdiHost> m_host;
    // Serves both to prepare the records before a window opens and to read them back afterwards,
    // so the checks do not depend on what a window displays.
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestCategoryWindows)
#include "TestCategoryWindows.moc"
