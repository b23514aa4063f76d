/*
 * Tests a browse list window over the locations table: which rows it shows and in what order, how
 * keys, buttons and the popup menu act on it, and how it starts beside a running copy of itself. A
 * small concrete list feeds the window from a table source, and a test sets order, range, filter
 * or locator on that source before start(). Records are added and removed through the fixture's
 * session, and the result is read back from the list's model, current row or current id. Where a
 * form would be called, a lambda stands in for it and either records the call or answers it on the
 * spot.
 */
#include "gui/shell/ListWindow.h"
#include "gui/shell/TableListSource.h"
#include "store/RecordLayout.h"
#include "support/GuiTestContext.h"
#include "support/MdiHost.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;
using store::LocationsKeys;
using store::LocationsRecord;

namespace {

// The columns count from 0: the untitled one, Description, Location, Category, Rating. The field
// list in LocationsList must keep the same order, since the tests read cells by these numbers,
// such as 1 for the description and 4 for the rating.
constexpr const char* listFormat =
    "10R(1)|MI@p pb@107L|M~Description~@S100@89L|M~Location~@S255@60L|M~Category~@S50@25L|M~Rating~@N2b@";

// A list of locations as the browse builds one.
class LocationsList final : public gui::ListWindow {
public:
    // The defaults give the plain browse. Tests pass Select to have the list hand back a record,
    // and another procedure name to have a list that counts as a different window.
    LocationsList(gui::ProgramContext& context, shell::Request request = shell::Request::None,
                  std::string procedure = "BrowseQUORVA")
        : ListWindow(context, std::move(procedure), request) {
        useTable(session().locations());
        auto source = std::make_unique<gui::TableListSource<LocationsRecord>>(
            session().locations(),
            std::vector<gui::ListField<LocationsRecord>>{
                [](const LocationsRecord& r) {
                    // Column 0 carries a number instead of text: 2 for a record whose Validated is
                    // 1, and 1 for any other value.
                    return gui::ListValue(std::int64_t(r.Validated == 1 ? 2 : 1));
                },
                gui::textField(&LocationsRecord::Description), gui::textField(&LocationsRecord::Location),
                gui::textField(&LocationsRecord::Category), gui::numberField(&LocationsRecord::Rating)});
        // The pointer has to be taken before setList() below, because the move leaves the local
        // unique_ptr empty. The list owns the source from then on, and m_source merely looks at
        // it.
        m_source = source.get();
        // Order and locator belong together: typed letters are looked up in the field that the
        // list is sorted by. A test that changes the order to the rating sets the locator to
        // "Rating" as well.
        m_source->setOrder(LocationsKeys::K_Description);
        m_source->setLocator("Description");
        setList(*shell::ListFormat::parse(listFormat), std::move(source));
        useDefaultLayout();
        // A fixed size limits how many rows are in view, which readsRowsOnDemand relies on when it
        // checks how few were loaded.
        resize(700, 400);
    }
    // Lets a test change order, range, filter or locator after construction and before start(), so
    // that the first read already uses them.
    gui::TableListSource<LocationsRecord>& source() { return *m_source; }
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    QString currentDescription() const { return cell(list()->currentRow(), 1); }

private:
    // Not owned: it points to the source handed to setList(), and is valid only as long as that
    // source lives.
    gui::TableListSource<LocationsRecord>* m_source = nullptr;
};

// One call of the form as the list made it, kept so that a test can compare the request and the
// record id afterwards.
struct FormCall {
    shell::Request request;
    std::int64_t id;
};

} // namespace

// Qt Test runs init() and cleanup() around each test function, and for a function with a _data
// partner around each of its rows. A row therefore never sees the records or windows of the row
// before it, and can count from an empty table.
class TestListWindow final : public QObject {
    Q_OBJECT
private slots:
    // The order matters: the context gets a plain pointer to the host, so the host must exist
    // first, and the session opens on the store that m_test provides.
    void init() {
        m_test.emplace();
        m_host.emplace();
        m_test->context().setHost(&*m_host);
        m_session.emplace(m_test->store());
    }
    // Takes things down in the reverse order of init(): the session before the store it works on,
    // and the host before the context that the windows refer to.
    void cleanup() {
        m_session.reset();
        m_host.reset();
        m_test.reset();
    }

    // The list reads the ids once and the rows only as they come into view.
    void readsRowsOnDemand() {
        test::addLocations(*m_session, 3000);
        auto* list = new LocationsList(m_test->context());
        QVERIFY(list->start());
        QVERIFY(QTest::qWaitForWindowExposed(list->frameWindow()));
        QCOMPARE(list->model()->rowCount(), 3000);
        QCOMPARE(list->cell(0, 1), u"Site 0000"_s);
        // Reading the last row right after the first must not load the rows between them; the
        // count below would then be far above 100.
        QCOMPARE(list->cell(2999, 1), u"Site 2999"_s);
        QVERIFY(list->model()->loadedRowCount() < 100);
        QCOMPARE(list->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"Description"_s);
        // Pictures apply: "@N2b" shows a rating of 0 blank.
        QCOMPARE(list->cell(13, 4).trimmed(), u"3"_s);
        QCOMPARE(list->cell(10, 4).trimmed(), QString());
    }

    // The expected rows follow from the generated sites: site n has the category "Cat" with n
    // modulo 3 and the rating n modulo 10. A rating filter of -1 means that no filter is set.
    void ordersRangesAndFilters_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("rangeCategory");
        QTest::addColumn<int>("ratingFilter");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("description") << int(LocationsKeys::K_Description) << QString() << -1 << 300
                                     << u"Site 0000"_s << u"Site 0299"_s;
        // The rating falls from 9 to 0 while sites of equal rating run upwards. So 0009 comes
        // first of the nines, and 0290 last of the zeros.
        QTest::newRow("rating runs downwards")
            << int(LocationsKeys::K_Rating) << QString() << -1 << 300 << u"Site 0009"_s << u"Site 0290"_s;
        QTest::newRow("one category")
            << int(LocationsKeys::K_Category) << u"Cat1"_s << -1 << 100 << u"Site 0001"_s << u"Site 0298"_s;
        QTest::newRow("filter") << int(LocationsKeys::K_Description) << QString() << 5 << 30 << u"Site 0005"_s
                                << u"Site 0295"_s;
        // Both conditions hold for each thirtieth site: 5, 35 and so on up to 275, which makes 10
        // of the 300.
        QTest::newRow("range and filter")
            << int(LocationsKeys::K_Category) << u"Cat2"_s << 5 << 10 << u"Site 0005"_s << u"Site 0275"_s;
    }
    void ordersRangesAndFilters() {
        QFETCH(int, key);
        QFETCH(QString, rangeCategory);
        QFETCH(int, ratingFilter);
        QFETCH(int, rows);
        QFETCH(QString, first);
        QFETCH(QString, last);
        test::addLocations(*m_session, 300);
        auto* list = new LocationsList(m_test->context());
        list->source().setOrder(key);
        if (!rangeCategory.isEmpty()) {
            // Only Category is filled in; the other fields keep their defaults and must not narrow
            // the range.
            LocationsRecord range;
            range.Category = rangeCategory.toStdString();
            list->source().setRange(range, 1);
        }
        if (ratingFilter >= 0) {
            list->source().setFilter("5 Rating", {"T.Rating = ?", {std::int64_t(ratingFilter)}});
        }
        list->start();
        QCOMPARE(list->model()->rowCount(), rows);
        QCOMPARE(list->cell(0, 1), first);
        QCOMPARE(list->cell(rows - 1, 1), last);
        if (!rangeCategory.isEmpty()) {
            // A record inserted from a ranged list starts with the category of the range, so that
            // it will show up in the list it was added from.
            QCOMPARE(list->source().insertTemplate().Category.str(), rangeCategory.toStdString());
        }
    }

    // The locator goes to the first record at or after what was typed, in the direction of the
    // order, and to the last record if there is none. The pause is the time in milliseconds within
    // which letters still count as one search.
    void locatorJumps_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("locator");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("pause");
        const int description = LocationsKeys::K_Description;
        QTest::newRow("first at the letter")
            << description << u"Description"_s << u"b"_s << u"banana"_s << 1000;
        QTest::newRow("letter case ignored")
            << description << u"Description"_s << u"C"_s << u"cherry"_s << 1000;
        // Nothing starts with "d", so the list stops at the next name up, Elder.
        QTest::newRow("first after the letter")
            << description << u"Description"_s << u"d"_s << u"Elder"_s << 1000;
        QTest::newRow("past the end") << description << u"Description"_s << u"z"_s << u"Fig"_s << 1000;
        // No record has the rating 4. With the ratings running 9, 7, 5, 3, 2, 1, the first one not
        // above 4 is the 3 of cherry.
        QTest::newRow("downward order")
            << int(LocationsKeys::K_Rating) << u"Rating"_s << u"4"_s << u"cherry"_s << 1000;
        // Letters typed one after the other search together; after a pause each starts anew.
        QTest::newRow("letters together")
            << description << u"Description"_s << u"cher"_s << u"cherry"_s << 1000;
        QTest::newRow("two letters") << description << u"Description"_s << u"el"_s << u"Elder"_s << 1000;
        // With a pause of 0 each letter searches alone: "c" finds cherry, "h" runs past the end to
        // Fig, "e" finds Elder and "r" ends on Fig again. Searched together, the same letters
        // would stay on cherry.
        QTest::newRow("after a pause") << description << u"Description"_s << u"cher"_s << u"Fig"_s << 0;
    }
    void locatorJumps() {
        QFETCH(int, key);
        QFETCH(QString, locator);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(int, pause);
        test::addCategory(*m_session, "Food");
        // The names are in order when letter case is ignored, and the ratings fall along with
        // them, so both keys list the fruit in the same sequence. Sorted by character code,
        // "Banana split" would come before "banana".
        const std::vector<std::pair<std::string, int>> fruit = {
            {"Apple", 9}, {"banana", 7}, {"Banana split", 5}, {"cherry", 3}, {"Elder", 2}, {"Fig", 1}};
        for (const auto& [name, rating] : fruit) {
            test::addLocation(*m_session, "https://" + name + ".example/", name, "Food", rating);
        }
        auto* list = new LocationsList(m_test->context());
        list->source().setOrder(key);
        list->source().setLocator(locator.toStdString());
        list->start();
        // Must be set before the keys are sent, as it decides whether they join into one search.
        list->list()->setTypeAheadMilliseconds(pause);
        QTest::keyClicks(list->list(), typed);
        QCOMPARE(list->currentDescription(), expected);
    }

    // A reset re-reads the list and stays on the highlighted record, or near it once it is gone.
    void resetKeepsTheHighlightedRecord() {
        test::addLocations(*m_session, 2000);
        auto* list = new LocationsList(m_test->context());
        list->start();
        list->list()->setCurrentRow(1500);
        const auto id = list->currentId();
        // "Site 0000a" sorts between 0000 and 0001, so everything after it moves down by one. The
        // highlighted record goes from row 1500 to 1501, which shows that the reset follows the id
        // and not the row number.
        test::addLocation(*m_session, "https://first.example/", "Site 0000a", "Cat0");
        list->forceReset();
        QCOMPARE(list->currentId(), id);
        QCOMPARE(list->list()->currentRow(), 1501);

        LocationsRecord gone;
        store::TableUse use(m_session->locations());
        // The record is fetched first because remove() takes the whole record, not just an id.
        QCOMPARE(m_session->locations().fetchById(id, gone), store::StoreResult::Ok);
        QCOMPARE(m_session->locations().remove(gone), store::StoreResult::Ok);
        list->forceReset();
        // With its record gone the highlight keeps its row. Site 1501 had been on row 1502 because
        // of the added site, and the removal moves it up to 1501, under the highlight.
        QCOMPARE(list->list()->currentRow(), 1501);
        QCOMPARE(list->currentDescription(), u"Site 1501"_s);
    }

    void refreshNoticeResetsTheList() {
        test::addLocations(*m_session, 10);
        auto* list = new LocationsList(m_test->context());
        list->setReceivesRefreshNotice(true);
        list->start();
        test::addLocation(*m_session, "https://new.example/", "New one", "Cat0");
        // Adding a record does not touch the open list by itself; it still shows 10 rows until the
        // notice is posted.
        QCOMPARE(list->model()->rowCount(), 10);
        m_test->context().refreshNotice().post();
        // Waits with the event loop running, so the test also holds when the notice arrives later
        // than post() returns.
        QTRY_COMPARE(list->model()->rowCount(), 11);
    }

    void keysAndButtonsCallTheForm_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("request");
        QTest::newRow("Insert key") << u"insert"_s << int(shell::Request::Insert);
        QTest::newRow("Ctrl+Enter") << u"ctrl+enter"_s << int(shell::Request::Change);
        QTest::newRow("Delete key") << u"delete"_s << int(shell::Request::Delete);
        QTest::newRow("double-click") << u"double-click"_s << int(shell::Request::Change);
        QTest::newRow("Change button") << u"changeButton"_s << int(shell::Request::Change);
        QTest::newRow("popup Delete") << u"popup"_s << int(shell::Request::Delete);
    }
    void keysAndButtonsCallTheForm() {
        QFETCH(QString, how);
        QFETCH(int, request);
        test::addLocations(*m_session, 20);
        auto* list = new LocationsList(m_test->context());
        std::vector<FormCall> calls;
        // The lambda leaves the continuation uncalled, so the list gets no answer. The test is
        // about what the list asks for, not about what happens after the form.
        list->setFormCaller(
            [&calls](gui::ListWindow&, shell::Request r, std::int64_t id, gui::WindowContinuation) {
                calls.push_back({r, id});
            });
        list->start();
        QVERIFY(QTest::qWaitForWindowExposed(list->frameWindow()));
        // A row other than the first, so that a call which ignored the highlight and used the
        // first record would be noticed.
        list->list()->setCurrentRow(3);
        const auto current = list->currentId();
        auto* view = list->list();
        if (how == u"insert"_s) {
            QTest::keyClick(view, Qt::Key_Insert);
        } else if (how == u"ctrl+enter"_s) {
            QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
        } else if (how == u"delete"_s) {
            QTest::keyClick(view, Qt::Key_Delete);
        } else if (how == u"double-click"_s) {
            const auto rect = view->visualRect(view->model()->index(3, 1));
            // A plain click precedes the double-click, as it does with a real mouse. The single
            // recorded call checked below shows that the click alone opens no form.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        } else if (how == u"popup"_s) {
            const auto actions = list->popupMenu()->actions();
            const auto found = std::find_if(actions.begin(), actions.end(),
                                            [](QAction* a) { return a->text() == u"&Delete"_s; });
            QVERIFY(found != actions.end());
            (*found)->trigger();
        } else {
            // Here the value of "how" is itself the object name of the button.
            list->findChild<QPushButton*>(how)->click();
        }
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(int(calls[0].request), request);
        // Insert has no record to work on and passes the id 0; Change and Delete pass the id of
        // the highlighted record.
        QCOMPARE(calls[0].id, request == int(shell::Request::Insert) ? 0 : current);
    }

    // With no record there is nothing to change or delete. Select is hidden, not just greyed,
    // because this list was not called to select.
    void emptyListOffersOnlyInsert() {
        auto* list = new LocationsList(m_test->context());
        list->start();
        QVERIFY(list->insertButton()->isEnabled());
        QVERIFY(!list->changeButton()->isEnabled());
        QVERIFY(!list->deleteButton()->isEnabled());
        QVERIFY(list->selectButton()->isHidden());
    }

    // After the form the list is read again and stands on the form's record.
    void formResultPositionsTheList() {
        test::addLocations(*m_session, 50);
        auto* list = new LocationsList(m_test->context());
        std::int64_t added = 0;
        // Plays the form: it stores a record and reports its id through the continuation at once,
        // still inside the click. That is why the checks can follow the click without waiting.
        list->setFormCaller([this, &added](gui::ListWindow&, shell::Request, std::int64_t,
                                           gui::WindowContinuation done) {
            added =
                test::addLocation(*m_session, "https://added.example/", "Site 0030b", "Cat0").identity.rowId;
            done(shell::Response::Completed, added);
        });
        list->start();
        list->insertButton()->click();
        QCOMPARE(list->model()->rowCount(), 51);
        QCOMPARE(list->currentId(), added);
        QCOMPARE(list->currentDescription(), u"Site 0030b"_s);
    }

    // Appended popup items copy their button's text and enabled state at the time the menu shows.
    void popupFollowsItsButtons() {
        test::addLocations(*m_session, 5);
        auto* list = new LocationsList(m_test->context());
        auto* query = new QPushButton(u"&Query"_s, list);
        int clicked = 0;
        connect(query, &QPushButton::clicked, this, [&clicked] { ++clicked; });
        list->appendPopupSeparator();
        list->appendPopupItem(query);
        list->start();
        // Asks for popupMenu() on each call instead of keeping the actions, since the item has to
        // reflect the button as it is at that moment.
        auto texts = [list] {
            QStringList texts;
            for (auto* action : list->popupMenu()->actions()) {
                texts.push_back(action->isSeparator()
                                    ? u"-"_s
                                    : action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
            }
            return texts;
        };
        QCOMPARE(texts(), (QStringList{u"&Insert"_s, u"&Change"_s, u"&Delete"_s, u"-"_s, u"&Query"_s}));
        query->setText(u"Re&query"_s);
        query->setEnabled(false);
        QCOMPARE(texts().last(), u"Re&query (off)"_s);
        // Needed before the trigger, because a disabled action does not fire and the click would
        // never reach the button.
        query->setEnabled(true);
        list->popupMenu()->actions().last()->trigger();
        QCOMPARE(clicked, 1);
    }

    // Called to select, the list shows Select and hands the chosen record back.
    void selectModeHandsTheRecordBack() {
        test::addLocations(*m_session, 10);
        // A plain list of the same procedure is already open. The list called to select must start
        // all the same, unlike the second plain one in secondStartBringsTheListForward.
        auto* running = new LocationsList(m_test->context());
        QVERIFY(running->start());
        auto* list = new LocationsList(m_test->context(), shell::Request::Select);
        std::optional<std::pair<shell::Response, std::int64_t>> result;
        list->setContinuation([&result](shell::Response r, std::int64_t id) { result.emplace(r, id); });
        QVERIFY(list->start());
        QVERIFY(!list->selectButton()->isHidden());
        list->list()->setCurrentRow(4);
        const auto chosen = list->currentId();
        list->list()->setFocus();
        // Return alone chooses the record here; together with Ctrl it stands for Change, as
        // keysAndButtonsCallTheForm shows.
        QTest::keyClick(list->list(), Qt::Key_Return);
        QVERIFY(result.has_value());
        QCOMPARE(result->first, shell::Response::Completed);
        QCOMPARE(result->second, chosen);

        auto* cancelled = new LocationsList(m_test->context(), shell::Request::Select);
        cancelled->setContinuation([&result](shell::Response r, std::int64_t id) { result.emplace(r, id); });
        QVERIFY(cancelled->start());
        QTest::keyClick(cancelled->list(), Qt::Key_Escape);
        // The result still held Completed from the first list, so Cancelled can only have come
        // from the second one.
        QCOMPARE(result->first, shell::Response::Cancelled);
    }

    // Home and End go to the first and the last record, whichever column is current.
    void homeAndEndGoToTheEnds() {
        test::addLocations(*m_session, 40);
        auto* list = new LocationsList(m_test->context());
        QVERIFY(list->start());
        // Starts in the middle, in column 3, to tell a move to the first or last row from a move
        // to the first or last cell within the row.
        list->list()->setCurrentIndex(list->model()->index(5, 3));
        QTest::keyClick(list->list(), Qt::Key_End);
        QCOMPARE(list->list()->currentRow(), 39);
        QTest::keyClick(list->list(), Qt::Key_Home);
        QCOMPARE(list->list()->currentRow(), 0);
        QCOMPARE(list->list()->currentIndex().column(), 3);
    }

    // Tab leaves the list for the window's next control, as Shift+Tab for the one before; it does
    // not walk the cells (across columns scrolled out of sight, so that the list looked empty,
    // and without end).
    void tabLeavesTheList() {
        test::addLocations(*m_session, 5);
        auto* list = new LocationsList(m_test->context());
        QVERIFY(list->start());
        QVERIFY(QTest::qWaitForWindowActive(list->window()));
        auto* view = list->list();
        view->setCurrentIndex(list->model()->index(2, 1));
        // Tab with Shift is taken by Qt as a step backwards, so the loop covers both directions.
        // The current cell must stay at row 2, column 1, since a moved cell would mean that the
        // list had used the key itself.
        for (const auto modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Tab, modifier);
            QVERIFY(QApplication::focusWidget() != view);
            QCOMPARE(view->currentIndex(), list->model()->index(2, 1));
        }
    }

    // A second start brings the running list forward, restored, and opens no second one.
    void secondStartBringsTheListForward() {
        auto* first = new LocationsList(m_test->context());
        QVERIFY(first->start());
        first->frameWindow()->showMinimized();
        auto* other = new LocationsList(m_test->context(), shell::Request::None, "BrowseCategories");
        QVERIFY(other->start());
        // A QPointer turns null when its object is deleted. It is used here because the window
        // whose start is refused goes away by itself, possibly only once the event loop runs.
        QPointer<LocationsList> second = new LocationsList(m_test->context());
        QVERIFY(!second->start());
        QTRY_VERIFY(second.isNull());
        // Just the first list and the one under the other procedure name are left; the refused
        // list has added no child window.
        QCOMPARE(m_host->area().subWindowList().size(), 2);
        QVERIFY(!first->frameWindow()->isMinimized());
        QCOMPARE(m_host->area().activeSubWindow(), first->frameWindow());
        // Closing the running list frees its procedure name, so a further start succeeds again.
        first->closeWindow();
        auto* third = new LocationsList(m_test->context());
        QVERIFY(third->start());
    }

private:
    std::optional<test::GuiTestContext> m_test;
    std::optional<test::MdiHost> m_host;
    std::optional<store::Session> m_session;
};

// Supplies main() with an application object for the widgets. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestListWindow)
#include "TestListWindow.moc"
