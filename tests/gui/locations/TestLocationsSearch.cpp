/*
 * Drives the searchable locations list through its real window and checks which locations it shows
 * for given words. Before each test, a fresh context, window host and store session are set up
 * with four known locations; a browse opened on that context then reads what the session stored.
 * The tests type or set words in the search box and compare descriptions, status text and
 * highlighted row. Expected results depend on which field of which record holds which word, so
 * changing the sample data means working through the expectations again.
 */
#include "LocationsTestSupport.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsSearch.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/RefreshNotice.h"
#include "gui/shell/SearchIndexBuild.h"
#include "store/SearchIndex.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

class TestLocationsSearch final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and cleanup after it, so no window or record
    // set up by one test is there for the next. The host must be active before a test runs,
    // because the key and focus checks depend on window focus.
    void init() {
        m_test.emplace();
        m_host.emplace();
        m_test->context().setHost(&*m_host);
        QVERIFY(m_host->waitActive());
        m_session.emplace(m_test->store());
        test::addCategory(*m_session, "News");
        test::addCategory(*m_session, "Tools");
        add("https://bravo.example/news", "Bravo news", "News", 7, "daily reading");
        add("https://cafe.example/", "Caf\xC3\xA9 guide", "Tools", 3);
        add("ftp://files.example/pub", "Charlie files", "News", 9, {}, "reading list");
        add("http://delta.example/", "Delta", "Tools", 5, {}, {}, "reader");
    }
    void cleanup() {
        for (auto* child : m_host->area().subWindowList()) {
            child->close();
        }
        // Deletions queued with deleteLater normally wait for the event loop. Delivering them here
        // makes those windows go while the session, host and context they may use still exist; the
        // resets below then run in reverse order of creation.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_session.reset();
        m_host.reset();
        m_test.reset();
    }

    // The list follows the words once typing pauses, in the order of the tab, and says how many of
    // all it shows; Escape shows them all again.
    void resultsFollowTheWordsInTheOrderOfTheTab() {
        auto* browse = open();
        auto* box = browse->search()->box();
        box->setFocus();
        QTest::keyClicks(box, u"read"_s);
        // No wait here on purpose: all 4 rows straight after typing show that single keystrokes do
        // not search.
        QCOMPARE(browse->model()->rowCount(), 4); // not before the pause
        // "read" begins "reading" in Bravo's site info, "reading" in Charlie's comments and
        // "reader" in Delta's custom field. The guide has no such word and drops out.
        QTRY_COMPARE(shown(browse), (QStringList{u"Bravo news"_s, u"Charlie files"_s, u"Delta"_s}));
        QCOMPARE(browse->statusText(), u"3 of 4 locations"_s);

        browse->sheet()->setCurrentIndex(3); // Rating
        // The words stay in force when the tab changes; only the order differs, by falling rating:
        // 9, 7, 5.
        QCOMPARE(shown(browse), (QStringList{u"Charlie files"_s, u"Bravo news"_s, u"Delta"_s}));
        QCOMPARE(browse->statusText(), u"3 of 4 locations"_s);
        // Query and words apply together. Ratings 9 and 7 pass, 5 and 3 do not, and the total
        // falls from 4 to 2 because it counts what the query lets through.
        QVERIFY(browse->applyQuery("URL:Rating > 6"));
        QCOMPARE(shown(browse), (QStringList{u"Charlie files"_s, u"Bravo news"_s}));
        QCOMPARE(browse->statusText(), u"2 of 2 locations"_s);
        browse->resetQuery();

        box->setFocus();
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(box->text(), QString());
        QCOMPARE(browse->model()->rowCount(), 4);
        QCOMPARE(browse->statusText(), u"4 locations"_s);
        QVERIFY(browse->isVisible()); // the window stays open
    }

    void everyWordMustStartAWordOfASearchedField() {
        auto* browse = open();
        // The cases cover letter case and accents (CAFE finds the accented word), several words
        // that must all match though in different fields, words from the address and the category,
        // a piece from inside a word, which finds nothing, and an address typed with its
        // punctuation.
        const std::vector<std::pair<QString, QStringList>> cases = {
            {u"CAFE"_s, {u"Caf\xE9 guide"_s}},
            {u"news dai"_s, {u"Bravo news"_s}},
            {u"pub"_s, {u"Charlie files"_s}},
            {u"tools"_s, {u"Caf\xE9 guide"_s, u"Delta"_s}},
            {u"eading"_s, {}},
            {u"bravo.example/news"_s, {u"Bravo news"_s}},
        };
        for (const auto& [words, expected] : cases) {
            browse->search()->box()->setText(words);
            // Searches at once instead of after the typing pause, so the comparison needs no
            // waiting.
            browse->search()->apply();
            QCOMPARE(shown(browse), expected);
        }
    }

    // The highlighted location stays highlighted while it is among the results; otherwise the
    // first result is, with the list at its top.
    void theHighlightStaysOrGoesToTheFirstResult() {
        auto* browse = open();
        browse->list()->setCurrentRow(3); // Delta
        browse->search()->box()->setText(u"news"_s);
        browse->search()->apply();
        QCOMPARE(shown(browse), (QStringList{u"Bravo news"_s, u"Charlie files"_s}));
        // Delta does not match "news", so the highlight falls back to row 0.
        QCOMPARE(browse->list()->currentRow(), 0);
        browse->list()->setCurrentRow(1);
        browse->search()->box()->setText(u"read"_s);
        browse->search()->apply();
        QCOMPARE(shown(browse), (QStringList{u"Bravo news"_s, u"Charlie files"_s, u"Delta"_s}));
        QCOMPARE(browse->list()->currentRow(), 1);
        browse->search()->clear();
        QCOMPARE(browse->model()->rowCount(), 4);
        // The highlight follows the record, not the row number: Charlie files was row 1 among the
        // results and is row 2 here, because the guide is back between it and Bravo news.
        QCOMPARE(browse->list()->currentRow(), 2); // Charlie files, among them all
    }

    void findKeysLeadToTheBoxAndDownLeadsBack() {
        auto* browse = open();
        browse->list()->setFocus();
        QTest::keyClick(browse->list(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(browse->search()->box()->hasFocus());
        browse->list()->setFocus();
        QTest::keyClick(browse->list(), Qt::Key_Slash);
        QVERIFY(browse->search()->box()->hasFocus());
        QTest::keyClicks(browse->search()->box(), u"news"_s);
        // The results are compared without waiting, so Down has to bring them up to date as well
        // as move the focus.
        QTest::keyClick(browse->search()->box(), Qt::Key_Down);
        QVERIFY(browse->list()->hasFocus());
        QCOMPARE(shown(browse), (QStringList{u"Bravo news"_s, u"Charlie files"_s}));
        // Typing in the list still jumps, within the results.
        QTest::keyClick(browse->list(), Qt::Key_C);
        // In the full list the guide would be the first entry under C; with "news" applied,
        // Charlie files is, at row 1.
        QCOMPARE(browse->list()->currentRow(), 1);
    }

    // Changes by others come in with the refresh notice and are searched as well.
    void aRefreshSearchesTheChangedLocations() {
        auto* browse = open();
        browse->search()->box()->setText(u"reading"_s);
        browse->search()->apply();
        QCOMPARE(browse->model()->rowCount(), 2);
        // The record is written through the test's own session, so the open browse learns of it
        // from the notice posted next.
        add("http://echo.example/", "Echo reading room", "News");
        m_test->context().refreshNotice().post();
        QTRY_COMPARE(shown(browse),
                     (QStringList{u"Bravo news"_s, u"Charlie files"_s, u"Echo reading room"_s}));
        QCOMPARE(browse->statusText(), u"3 of 5 locations"_s);
    }

    // A data file of a version without the index gets it at start, before the browse opens.
    void anOlderDataFileGetsItsIndexAtStart() {
        {
            // Keeps the table in use for this block, and ensureOpen makes sure the data file is
            // attached before the statements name it as "data". Both the index table and its entry
            // in qv_meta have to go for the file to look as if it never had one.
            store::TableUse use(m_session->locations());
            QVERIFY(m_session->locations().ensureOpen());
            for (const char* sql : {"DROP TABLE data.Locations_search",
                                    "DELETE FROM data.qv_meta WHERE TableName = 'Locations_search'"}) {
                QCOMPARE(store::execute(m_session->connection(), sql), SQLITE_OK);
            }
        }
        m_session.reset();
        gui::buildSearchIndexWhenDue(m_test->context());
        m_session.emplace(m_test->store());
        // Only the file attached: opening Locations would build the index itself.
        QCOMPARE(m_session->attachFile(store::StoreFile::Data), store::Session::FileState::Open);
        QVERIFY(store::SearchIndex::isPresent(*m_session));
        auto* browse = open();
        browse->search()->box()->setText(u"charlie"_s);
        browse->search()->apply();
        QCOMPARE(shown(browse), QStringList{u"Charlie files"_s});
        // The index is built without showing the user a message.
        QVERIFY(m_test->messages().shown().empty());
    }

private:
    void add(const std::string& location, const std::string& description, const std::string& category,
             int rating = 0, const std::string& siteInfo = {}, const std::string& comments = {},
             const std::string& custom = {}) {
        store::TableUse use(m_session->locations());
        store::LocationsRecord record;
        record.Location = location;
        record.Description = description;
        record.Category = category;
        record.Rating = rating;
        record.SiteInfo = siteInfo;
        record.Comments = comments;
        record.Custom2 = custom;
        // The same word in each password makes the searches for "read" and "reading" telling: if
        // passwords were searched, the guide would turn up as well.
        record.Password = "reading"; // never searched
        QCOMPARE(m_session->locations().insert(record), store::StoreResult::Ok);
    }

    gui::LocationsBrowse* open() {
        auto* browse = new gui::LocationsBrowse(m_test->context());
        browse->start();
        return browse;
    }

    // Reads column 1, the description, from the model row by row, so the result reflects both the
    // current filter and the current order.
    static QStringList shown(gui::LocationsBrowse* browse) {
        QStringList descriptions;
        for (int row = 0; row < browse->model()->rowCount(); ++row) {
            descriptions.push_back(
                browse->model()->data(browse->model()->index(row, 1), Qt::DisplayRole).toString());
        }
        return descriptions;
    }

    std::optional<test::GuiTestContext> m_test;
    std::optional<test::MdiHost> m_host;
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestLocationsSearch)
#include "TestLocationsSearch.moc"
