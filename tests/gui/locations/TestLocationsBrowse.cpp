/*
 * Drives the locations browse and the windows it opens (query wizard, link test, category select,
 * location form, report wizard) as a user would, and compares rows, texts, messages and stored
 * records. Before each test, init() builds a fresh context, window host and session holding three
 * known locations, and open() starts the list on them. Tests change data through the shared
 * session and read it back with locationNamed(), while cell() and the helpers built on it read
 * what the list shows. Whatever depends on events, another process or a server is waited for. PATH
 * and the file chooser outlast a single test, so they are put back between tests.
 */
#include "LocationsTestSupport.h"
#include "gui/locations/CategorySelect.h"
#include "gui/locations/LinkTestWindow.h"
#include "gui/locations/LocationForm.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsListMenu.h"
#include "gui/locations/LocationsListSource.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/reports/QueryWizard.h"
#include "gui/reports/ReportWizard.h"
#include "gui/shell/ColumnChooser.h"
#include "gui/shell/Icons.h"
#include "gui/shell/ProgramContext.h"
#include "store/CategoryCascade.h"
#include "store/RecordLayout.h"
#include "support/LoopbackHttpServer.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// An opener that notes what it was asked to open instead of opening it.
void installRecordingOpener(const std::filesystem::path& directory) {
    // Places a script named xdg-open in the directory and puts that directory first in PATH, so
    // that a launch finds the script before a real opener. init() takes the change to PATH back.
    const auto script = directory / "xdg-open";
    // The script appends its first argument as one line to opened.txt, so the number of lines is
    // the number of launches. The path is written in full, so the script works from whatever
    // folder it is started in.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (directory / "opened.txt").string()
                          << "\"\n";
    // A file written through a stream is not executable; without this it could not be started as a
    // program.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    qputenv("PATH", QByteArray::fromStdString(directory.string()) + ":" + qgetenv("PATH"));
}

// Gives one entry per launch, in order. A file that does not exist yet yields no lines rather than
// an error, which lets callers poll this until the opener has run.
std::vector<std::string> openedTargets(const std::filesystem::path& directory) {
    std::ifstream in(directory / "opened.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

class TestLocationsBrowse final : public QObject {
    Q_OBJECT
private slots:
    // Taken once, before a test has put its script folder in front, so that init() can restore the
    // real search path.
    void initTestCase() { m_path = qgetenv("PATH"); }
    // The context needs its host before a browse can open, and the session is opened on the store
    // of m_test. The records are in place before a test calls open().
    void init() {
        qputenv("PATH", m_path);
        m_test.emplace();
        m_host.emplace();
        m_test->context().setHost(&*m_host);
        // Many tests send keys to the list or check focus, which needs an active window.
        QApplication::setActiveWindow(&m_host->area());
        QVERIFY(QTest::qWaitForWindowActive(&m_host->area()));
        m_session.emplace(m_test->store());
        test::addCategory(*m_session, "News");
        test::addCategory(*m_session, "Tools");
        test::addLocation(*m_session, "https://b.example/", "Bravo", "News", 7);
        test::addLocation(*m_session, "https://c.example/", "alpha", "Tools", 3);
        test::addLocation(*m_session, "ftp://a.example/", "Charlie", "News", 9);
        // The keywords follow in a second step: setKeyword() looks up the stored record and
        // updates it, so the location has to exist first.
        setKeyword("ftp://a.example/", "ftp");
        setKeyword("https://b.example/", "https");
        setKeyword("https://c.example/", "https");
    }
    // The windows are closed and destroyed while the context, host and session still exist. The
    // members then go in the reverse of the order in which init() made them.
    void cleanup() {
        for (auto* child : m_host->area().subWindowList()) {
            child->close();
        }
        // A window that closes may only be marked for deletion. Sending the deferred deletes makes
        // sure it is gone before the objects it uses are.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The chooser is static, and a test may have set a lambda that refers to its own local
        // variables, which are gone by now.
        gui::LocationsListMenu::setFileChooser(nullptr);
        m_session.reset();
        m_host.reset();
        m_test.reset();
    }

    void showsItsTexts() {
        auto* browse = open();
        QCOMPARE(browse->windowTitle(), u"Browse Locations"_s);
        QStringList tabs;
        for (int index = 0; index < browse->sheet()->count(); ++index) {
            tabs.push_back(browse->sheet()->tabText(index));
        }
        QCOMPARE(tabs,
                 (QStringList{u"Description"_s, u"Location"_s, u"Category"_s, u"Rating"_s, u"Keyword"_s}));
        QStringList actions;
        for (int row = 0; row < browse->actions()->count(); ++row) {
            actions.push_back(browse->actions()->itemText(row));
        }
        QCOMPARE(actions, (QStringList{u"URL"_s, u"Description"_s, u"Category"_s, u"Keyword"_s, u"Rating"_s,
                                       u"Site Information"_s}));
        QCOMPARE(browse->actions()->currentText(), u"URL"_s);
        QStringList tips;
        for (auto* action : browse->toolBar()->actions()) {
            tips.push_back(action->toolTip());
        }
        QCOMPARE(tips, (QStringList{u"Query the database (show selected records)"_s,
                                    u"Reset the query (show all records)"_s,
                                    u"Copy highlighted URL to the clipboard"_s,
                                    u"Launch using the default program"_s,
                                    u"Get current URL from an open browser window"_s}));
        QVERIFY(test::labelTexts(browse).contains(
            u"Click on the column headings to change the order of displayed "
            u"records.  Right-click for more options."_s));
        QCOMPARE(browse->button(u"testButton"_s)->toolTip(), u"Test currently highlighted URL"_s);
        QCOMPARE(browse->button(u"selectCategoryButton"_s)->text(), u"&Select Category"_s);
        // Getting an address from a browser has a picture of its own, not the clipboard monitor's.
        const auto capture =
            browse->findChild<QAbstractButton*>(u"toolCapture"_s)->icon().pixmap(24).toImage();
        // Icons have no useful comparison of their own, so both are drawn at the same size and
        // compared as images.
        QVERIFY(capture != gui::icons::glasses().pixmap(24).toImage());
        QCOMPARE(browse->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), u"Category"_s);
    }

    // Seven characters show as six bullets, so the mask does not follow the length of this
    // password. The button switches the open list; no reload is asked for here.
    void passwordsAreMaskedUntilShown() {
        auto record = locationNamed("https://c.example/");
        record.Password = "hunter2";
        {
            // The block ends the use of the table before the list opens on it.
            store::TableUse use(m_session->locations());
            QCOMPARE(m_session->locations().update(record), store::StoreResult::Ok);
        }
        auto* browse = open();
        // Row 0 is alpha, the record just changed, because the list starts in description order.
        // Column 10 holds the password.
        QCOMPARE(cell(browse, 0, 10), u"\u2022\u2022\u2022\u2022\u2022\u2022"_s);
        browse->findChild<QAbstractButton*>(u"showPasswords"_s)->click();
        QCOMPARE(cell(browse, 0, 10), u"hunter2"_s);
    }

    void popupMenuFollowsTheButtons() {
        auto* browse = open();
        QStringList items;
        for (auto* action : browse->popupMenu()->actions()) {
            if (!action->isSeparator()) {
                items.push_back(action->text());
            }
        }
        for (const auto& text : {u"&Query"_s, u"&Reset"_s, u"Copy to clipboard (action)"_s, u"Launch URL"_s,
                                 u"Get current URL from browser"_s, u"&Test"_s, u"&Print"_s}) {
            QVERIFY2(items.contains(text), qPrintable(text));
        }
        // The loop would pass if there were no Reset item, but the check above has already
        // required one. It is disabled because no query is in force, as the Reset button is.
        for (auto* action : browse->popupMenu()->actions()) {
            if (action->text() == u"&Reset"_s) {
                QVERIFY(!action->isEnabled());
            }
        }
    }

    // By location, "ftp" sorts before "https". Rating runs downwards: 9, 7, 3. By keyword,
    // Charlie's "ftp" comes first, and the two that share "https" fall back to the description, so
    // alpha precedes Bravo. The category tab has a test of its own because it also needs a
    // category.
    void tabsChooseTheOrder_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("descriptions");
        QTest::newRow("Description") << 0 << QStringList{u"alpha"_s, u"Bravo"_s, u"Charlie"_s};
        QTest::newRow("Location") << 1 << QStringList{u"Charlie"_s, u"Bravo"_s, u"alpha"_s};
        QTest::newRow("Rating, best first") << 3 << QStringList{u"Charlie"_s, u"Bravo"_s, u"alpha"_s};
        QTest::newRow("Keyword, then description") << 4 << QStringList{u"Charlie"_s, u"alpha"_s, u"Bravo"_s};
    }
    void tabsChooseTheOrder() {
        QFETCH(int, tab);
        QFETCH(QStringList, descriptions);
        auto* browse = open();
        browse->sheet()->setCurrentIndex(tab);
        QCOMPARE(shownDescriptions(browse), descriptions);
    }

    void categoryTabShowsTheSelectedCategory() {
        auto* browse = open();
        browse->sheet()->setCurrentIndex(2);
        // Nothing selected yet: the locations of the empty category, which are none.
        QCOMPARE(browse->model()->rowCount(), 0);
        browse->button(u"selectCategoryButton"_s)->click();
        auto* select = test::openWindow<gui::CategorySelect>(*m_host);
        QVERIFY(select != nullptr);
        // Row 0 is News, since categories are listed by name and Tools follows it.
        select->list()->setCurrentRow(0);
        select->selectButton()->click();
        QCOMPARE(browse->category(), "News");
        QCOMPARE(shownDescriptions(browse), (QStringList{u"Bravo"_s, u"Charlie"_s}));
        // A location added here starts in that category.
        browse->insertButton()->click();
        auto* form = test::openWindow<gui::LocationForm>(*m_host);
        QCOMPARE(form->categoryCombo()->currentText(), u"News"_s);
    }

    void typingJumps_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("description");
        QTest::newRow("description, other case") << 0 << u"c"_s << u"Charlie"_s;
        QTest::newRow("location") << 1 << u"h"_s << u"Bravo"_s;
        QTest::newRow("rating at or below") << 3 << u"8"_s << u"Bravo"_s;
    }
    void typingJumps() {
        QFETCH(int, tab);
        QFETCH(QString, typed);
        QFETCH(QString, description);
        auto* browse = open();
        browse->sheet()->setCurrentIndex(tab);
        QTest::keyClicks(browse->list(), typed);
        QCOMPARE(currentDescription(browse), description);
    }

    // Typing jumps among the records the query keeps.
    void typingJumpsWithinTheQuery() {
        auto* browse = open();
        QVERIFY(browse->applyQuery("URL:Category = 'News'"));
        // "a" would reach alpha in the whole list, but alpha is in Tools and the query leaves it
        // out. The first kept row at or after "a" is Bravo.
        QTest::keyClicks(browse->list(), u"a"_s);
        QCOMPARE(currentDescription(browse), u"Bravo"_s);
    }

    // Follows a query from the dialog to the list and back. A condition counts once Add has put it
    // in the wizard's list; Finish then hands the text to the browse, and that is what enables
    // Reset.
    void queryAndReset() {
        auto* browse = open();
        QVERIFY(browse->button(u"queryButton"_s)->isEnabled());
        QVERIFY(!browse->button(u"resetButton"_s)->isEnabled());
        browse->button(u"queryButton"_s)->click();
        // The wizard is looked up as a child of the browse, not as a window of the host as the
        // forms are.
        auto* wizard = browse->findChild<gui::QueryWizard*>();
        QVERIFY(wizard != nullptr);
        wizard->fieldChoice()->setCurrentText(u"Rating"_s);
        wizard->operationChoice()->setCurrentText(u"Is Greater Than"_s);
        wizard->valueEntry()->setText(u"5"_s);
        wizard->button(u"addButton"_s)->click();
        QCOMPARE(wizard->conditionList()->count(), 1);
        wizard->button(u"finishButton"_s)->click();
        QCOMPARE(browse->queryText(), "URL:Rating > 5");
        QVERIFY(browse->button(u"resetButton"_s)->isEnabled());
        // The ratings are 3, 7 and 9, so "> 5" keeps Bravo and Charlie. On the location tab the
        // same two come in the other order, as Charlie has the ftp address.
        QCOMPARE(shownDescriptions(browse), (QStringList{u"Bravo"_s, u"Charlie"_s}));
        // The query holds on every order.
        browse->sheet()->setCurrentIndex(1);
        QCOMPARE(shownDescriptions(browse), (QStringList{u"Charlie"_s, u"Bravo"_s}));
        browse->button(u"resetButton"_s)->click();
        QVERIFY(!browse->button(u"resetButton"_s)->isEnabled());
        QCOMPARE(browse->model()->rowCount(), 3);
    }

    // Builds Rating = 3, OR Rating = 7, then a category condition; deletes the third and changes
    // the first to 9. What remains is "Rating = 9 OR Rating = 7", which matches Charlie and Bravo.
    void queryConditionsAreChangedAndDeleted() {
        auto* browse = open();
        browse->button(u"queryButton"_s)->click();
        auto* wizard = browse->findChild<gui::QueryWizard*>();
        wizard->fieldChoice()->setCurrentText(u"Rating"_s);
        wizard->operationChoice()->setCurrentText(u"Is Equal To"_s);
        wizard->valueEntry()->setText(u"3"_s);
        wizard->button(u"addButton"_s)->click();
        // The join is chosen before Add, as it belongs to the condition about to be added.
        wizard->findChild<QAbstractButton*>(u"joinOr"_s)->click();
        wizard->valueEntry()->setText(u"7"_s);
        wizard->button(u"addButton"_s)->click();
        wizard->fieldChoice()->setCurrentText(u"Category"_s);
        wizard->valueEntry()->setText(u"Nothing"_s);
        wizard->button(u"addButton"_s)->click();
        QCOMPARE(wizard->conditionList()->count(), 3);
        wizard->conditionList()->setCurrentRow(2);
        wizard->button(u"deleteButton"_s)->click();
        // The last field chosen was Category. The expected text still has Rating in the first
        // condition, so selecting the row must bring its field back into the controls before
        // Change is pressed.
        wizard->conditionList()->setCurrentRow(0);
        wizard->valueEntry()->setText(u"9"_s);
        wizard->button(u"changeButton"_s)->click();
        wizard->button(u"finishButton"_s)->click();
        QCOMPARE(browse->queryText(), "URL:Rating = 9 OR URL:Rating = 7");
        QCOMPARE(shownDescriptions(browse), (QStringList{u"Bravo"_s, u"Charlie"_s}));
        // The dialog opens again on the query in force.
        browse->button(u"queryButton"_s)->click();
        // The first wizard may still be a child of the browse after it has finished. Children are
        // kept in order of creation, so the last one is the dialog just opened.
        auto* again = browse->findChildren<gui::QueryWizard*>().last();
        QCOMPARE(again->conditionList()->count(), 2);
    }

    // For a field with a fixed set of values the wizard swaps the text entry for a drop-down list.
    // isHidden() tells whether the control itself was hidden, regardless of the state of its
    // parents.
    void queryDialogOffersTheChoicesOfAListField() {
        auto* browse = open();
        browse->button(u"queryButton"_s)->click();
        auto* wizard = browse->findChild<gui::QueryWizard*>();
        wizard->fieldChoice()->setCurrentText(u"Validated 0=Unknown, 1=Pass, 2=Fail"_s);
        QVERIFY(!wizard->valueChoice()->isHidden());
        QVERIFY(wizard->valueEntry()->isHidden());
        QCOMPARE(wizard->valueChoice()->count(), 3);
        QCOMPARE(wizard->valueChoice()->itemText(1), u"Passed"_s);
    }

    // Each field is offered once (the location's category, not also its category record's), and the
    // value's prompt is an access key to the value control of the chosen field.
    void queryDialogListsEachFieldOnce() {
        auto* browse = open();
        browse->button(u"queryButton"_s)->click();
        auto* wizard = browse->findChild<gui::QueryWizard*>();
        QStringList offered;
        for (int index = 0; index < wizard->fieldChoice()->count(); ++index) {
            offered.push_back(wizard->fieldChoice()->itemText(index));
        }
        // removeDuplicates() returns how many entries it took out, so 0 means that each name was
        // offered once.
        QCOMPARE(offered.removeDuplicates(), 0);
        QCOMPARE(offered.count(u"Category"_s), 1);
        wizard->fieldChoice()->setCurrentText(u"Category"_s);
        wizard->valueEntry()->setText(u"News"_s);
        wizard->button(u"addButton"_s)->click();
        QVERIFY(wizard->conditionList()->item(0)->text().contains(u"URL:Category"_s));
        auto* prompt = wizard->findChild<QLabel*>(u"valuePrompt"_s);
        QCOMPARE(prompt->text(), u"&Value:"_s);
        // The buddy is the control that the prompt's access key, Alt+V, moves to. It has to change
        // along with the control in use, or the key would lead to a hidden one.
        QCOMPARE(prompt->buddy(), wizard->valueEntry());
        wizard->fieldChoice()->setCurrentText(u"Validated 0=Unknown, 1=Pass, 2=Fail"_s);
        QCOMPARE(prompt->buddy(), wizard->valueChoice());
    }

    // The frame's status zone learns how many locations the list holds, and how many match a query.
    void statusTextCountsTheLocations() {
        // The verb follows the number of matches: 2 "match", 1 "matches". The total is that of the
        // tab in use: on the category tab with News it falls from 3 to 2, and the query for rating
        // 7 is then 1 of 2.
        auto* browse = open();
        QCOMPARE(browse->statusText(), u"3 locations"_s);
        QVERIFY(browse->applyQuery("URL:Rating > 5"));
        QCOMPARE(browse->statusText(), u"2 of 3 locations match the query"_s);
        QVERIFY(browse->applyQuery("URL:Rating = 3"));
        QCOMPARE(browse->statusText(), u"1 of 3 locations matches the query"_s);
        browse->resetQuery();
        browse->sheet()->setCurrentIndex(2);
        browse->setCategory("News");
        QCOMPARE(browse->statusText(), u"2 locations"_s);
        QVERIFY(browse->applyQuery("URL:Rating = 7"));
        QCOMPARE(browse->statusText(), u"1 of 2 locations matches the query"_s);
    }

    // No heading that shows is cut, in the first layout nor in the program's own one.
    void headingsAreWhole() {
        auto* browse = open();
        auto* header = browse->list()->horizontalHeader();
        // Last Error is hidden at first. It is shown here so that the loop measures its heading as
        // well.
        browse->columnChooser()->setShown(u"Last Error"_s, true);
        for (int column = 0; column < header->count(); ++column) {
            QVERIFY2(header->sectionSize(column) >= browse->list()->headingWidth(column),
                     qPrintable(QString::number(column)));
            // Column 0, the status icons, is allowed to have no heading text.
            QVERIFY(browse->list()->headingWidth(column) > 0 || column == 0);
        }
        browse->restoreDefaultLayout();
        for (int column = 0; column < header->count(); ++column) {
            // The default layout hides Last Error again, so hidden columns are passed over.
            QVERIFY(header->isSectionHidden(column) ||
                    header->sectionSize(column) >= browse->list()->headingWidth(column));
        }
    }

    // The first layout fits the rows it has; with none, the columns keep the program's widths, so
    // that the status icons still show when the stored layout comes back.
    void firstLayoutKeepsTheStatusColumn_data() {
        // With an empty list there are no rows to fit a column to, and a fit to nothing could
        // leave the icon column without width. Both cases therefore demand at least the width of
        // the built-in format, at the first opening and from the stored layout.
        QTest::addColumn<bool>("empty");
        QTest::newRow("three locations") << false;
        QTest::newRow("empty list") << true;
    }
    void firstLayoutKeepsTheStatusColumn() {
        QFETCH(bool, empty);
        if (empty) {
            auto& table = m_session->locations();
            store::TableUse use(table);
            // allRecords() gives a list of its own, so removing records does not disturb the loop.
            for (const auto& record : test::allRecords(table)) {
                QCOMPARE(table.remove(record), store::StoreResult::Ok);
            }
        }
        auto* browse = open();
        const int builtIn = browse->list()->formatWidth(0);
        QVERIFY(builtIn > 0);
        QVERIFY(browse->list()->horizontalHeader()->sectionSize(0) >= builtIn);
        // Closing stores the layout and opening reads it, so this repeats the check on the stored
        // widths.
        auto* again = reopen(browse);
        QVERIFY(again->list()->horizontalHeader()->sectionSize(0) >= builtIn);
    }

    // Layouts stored before that mend still hold the status column at no width.
    void aStatusColumnStoredWithNoWidthGetsItsWidthBack() {
        auto* browse = open();
        const int builtIn = browse->list()->formatWidth(0);
        // Width 0 is stored when the window closes in reopen(); the new window has to correct what
        // it reads.
        browse->list()->horizontalHeader()->resizeSection(0, 0);
        auto* again = reopen(browse);
        QVERIFY(again->list()->horizontalHeader()->sectionSize(0) >= builtIn);
    }

    // "Colour" is not a field, so Finish leaves the wizard open with an error text and the browse
    // without a query. The same dialog then accepts a corrected text, so an error does not use it
    // up.
    void manualQueryWithAnErrorStaysInTheDialog() {
        auto* browse = open();
        browse->button(u"queryButton"_s)->click();
        auto* wizard = browse->findChild<gui::QueryWizard*>();
        wizard->button(u"manualButton"_s)->click();
        QVERIFY(wizard->isManual());
        wizard->manualText()->setPlainText(u"URL:Colour = 'red'"_s);
        wizard->button(u"finishButton"_s)->click();
        QVERIFY(wizard->isVisible());
        QVERIFY(!wizard->errorLabel()->text().isEmpty());
        QVERIFY(browse->queryText().empty());
        wizard->manualText()->setPlainText(u"URL:Category = 'Tools'"_s);
        wizard->button(u"finishButton"_s)->click();
        QCOMPARE(shownDescriptions(browse), (QStringList{u"alpha"_s}));
    }

    // The current row is alpha. The box can be edited, so a word that is no field may be typed;
    // the address is copied then.
    void copyTakesTheChosenField_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("copied");
        QTest::newRow("URL") << u"URL"_s << u"https://c.example/"_s;
        QTest::newRow("Rating as digits") << u"Rating"_s << u"3"_s;
        QTest::newRow("Category") << u"Category"_s << u"Tools"_s;
        QTest::newRow("a word not in the list") << u"Whatever"_s << u"https://c.example/"_s;
    }
    void copyTakesTheChosenField() {
        QFETCH(QString, action);
        QFETCH(QString, copied);
        auto* browse = open();
        browse->actions()->setEditText(action);
        browse->button(u"copyButton"_s)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    // URL and Description are handed to the opener as they stand, while Keyword and Rating are
    // refused with a message. A word that is not in the list opens the address too, but only a
    // launch by the exact word URL counts as a visit.
    void launchRules_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("visited");
        QTest::newRow("URL") << u"URL"_s << QString() << u"https://c.example/"_s << true;
        QTest::newRow("Description") << u"Description"_s << QString() << u"alpha"_s << false;
        QTest::newRow("Keyword") << u"Keyword"_s << u"No program associated with Keyword."_s << QString()
                                 << false;
        QTest::newRow("Rating") << u"Rating"_s << u"No program associated with Rating."_s << QString()
                                << false;
        QTest::newRow("a word not in the list")
            << u"Other"_s << QString() << u"https://c.example/"_s << false;
    }
    void launchRules() {
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(QString, opened);
        QFETCH(bool, visited);
        installRecordingOpener(std::filesystem::current_path());
        auto* browse = open();
        browse->actions()->setEditText(action);
        browse->button(u"launchButton"_s)->click();
        const auto shown = m_test->messages().shown();
        if (message.isEmpty()) {
            QVERIFY(shown.empty());
            // The opener is a separate process, so its line may appear after click() has returned;
            // hence the wait. A refused launch is checked at once, since it leaves a message
            // instead.
            QTRY_COMPARE(openedTargets(std::filesystem::current_path()).size(), 1u);
            QCOMPARE(QString::fromStdString(openedTargets(std::filesystem::current_path())[0]), opened);
        } else {
            QCOMPARE(shown.size(), 1u);
            QCOMPARE(shown[0].caption, "Error");
            QCOMPARE(QString::fromStdString(shown[0].text), message);
            QVERIFY(openedTargets(std::filesystem::current_path()).empty());
        }
        // alpha had never been visited, so its date is 0 unless the launch set it. The expected
        // day comes from the context's own clock.
        QCOMPARE(locationNamed("https://c.example/").LastVisit, visited ? m_test->clock().today() : 0);
    }

    // An opener that stays in the foreground (no desktop, or a browser that does not fork) keeps
    // running: the window goes on answering meanwhile.
    void launchNeverWaitsForTheProgramItStarts() {
        // Shows that a launch does not block the window, by order of events and not by measuring
        // time. The opener stays alive until it is released, and the release comes only after the
        // window has answered.
        const auto directory = std::filesystem::current_path();
        const auto script = directory / "xdg-open";
        // Having noted its argument, the script polls for "released" up to 600 times at 0.05
        // seconds, which gives the thirty seconds, and leaves "finished" as its last act. Its file
        // names are relative, so it relies on being started in the current directory.
        std::ofstream(script)
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> opened.txt\n"
               "n=0; while [ ! -e released ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n"
               ": > finished\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        qputenv("PATH", QByteArray::fromStdString(directory.string()) + ":" + qgetenv("PATH"));
        auto* browse = open();
        browse->actions()->setEditText(u"URL"_s);
        // The window must take a posted call while the opener still runs. The opener waits for
        // "released", written once the call is taken, and ends by itself after thirty seconds: a
        // window that waits for it takes the call only after "finished" is there.
        std::atomic<bool> answered = false;
        // Both flags are set on the window's thread and answered is read on the watcher's, so they
        // are atomic.
        std::atomic<bool> answeredWhileOpenerRan = false;
        // This needs a thread of its own: if click() were to wait for the opener, the test's
        // thread would be stuck in it and could neither post the call nor write "released".
        std::thread watcher([&] {
            while (openedTargets(directory).empty()) {
                std::this_thread::yield();
            }
            // A queued call runs when the main thread next handles events. If "finished" exists by
            // then, the window had been waiting for the opener.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    // This is stored before answered is set, as the test reads it once answered is
                    // true.
                    answeredWhileOpenerRan = !std::filesystem::exists(directory / "finished");
                    answered = true;
                },
                Qt::QueuedConnection);
            // Either sign ends the loop. With answered alone, a blocked window would keep the
            // thread waiting after the opener had given up.
            while (!answered && !std::filesystem::exists(directory / "finished")) {
                std::this_thread::yield();
            }
            // Creating the stream makes the empty file, and its existence is all the script looks
            // for.
            std::ofstream(directory / "released");
        });
        browse->button(u"launchButton"_s)->click();
        // The limit is longer than the opener's thirty seconds, so a window that blocks is
        // reported by the check below and not as a timeout here.
        QTRY_VERIFY_WITH_TIMEOUT(answered, 60000);
        // The thread refers to local variables by reference, so it has to end before they do.
        watcher.join();
        QVERIFY(answeredWhileOpenerRan);
        QCOMPARE(openedTargets(directory), std::vector<std::string>{"https://c.example/"});
        // The opener must be gone before its folder is removed, or it never sees "released".
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(directory / "finished"), 20000);
    }

    void doubleClick_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("launches");
        QTest::newRow("Start URL") << u"Start URL"_s << true;
        QTest::newRow("Edit Record") << u"Edit Record"_s << false;
    }
    void doubleClick() {
        QFETCH(QString, setting);
        QFETCH(bool, launches);
        installRecordingOpener(std::filesystem::current_path());
        m_test->context().options().doubleClickAction = setting.toStdString();
        auto* browse = open();
        // The centre of row 0 in the description column, in coordinates of the viewport, which is
        // also the widget that gets the mouse events.
        const auto cell = browse->list()->visualRect(browse->model()->index(0, 1)).center();
        // A double-click as the system delivers it: a click, then the second press.
        QTest::mouseClick(browse->list()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(browse->list()->viewport(), Qt::LeftButton, {}, cell);
        if (launches) {
            QTRY_COMPARE(openedTargets(std::filesystem::current_path()).size(), 1u);
            QCOMPARE(locationNamed("https://c.example/").LastVisit, m_test->clock().today());
            // One setting must exclude the other: a launch opens no form, and the form launches
            // nothing.
            QVERIFY(test::openWindow<gui::LocationForm>(*m_host) == nullptr);
        } else {
            auto* form = test::openWindow<gui::LocationForm>(*m_host);
            QVERIFY(form != nullptr);
            QCOMPARE(form->windowTitle(), u"Edit Location"_s);
            QVERIFY(openedTargets(std::filesystem::current_path()).empty());
        }
    }

    void doubleClickOnAnEmptyListDoesNothing() {
        installRecordingOpener(std::filesystem::current_path());
        auto* browse = open();
        // The category tab has no rows until a category is chosen, which gives an empty list
        // without deleting records. The clicks therefore land below the headings where no row is.
        browse->sheet()->setCurrentIndex(2);
        QCOMPARE(browse->model()->rowCount(), 0);
        QTest::mouseClick(browse->list()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseDClick(browse->list()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(openedTargets(std::filesystem::current_path()).empty());
        QVERIFY(m_test->messages().shown().empty());
    }

    void secondStartBringsTheFirstForward() {
        // openProcedure() goes by name, so the procedures have to be registered first. The other
        // tests create the browse directly and do without this.
        gui::registerLocationsProcedures(m_test->context());
        m_test->context().openProcedure("BrowseQUORVA");
        m_test->context().openProcedure("BrowseQUORVA");
        QCOMPARE(m_host->area().subWindowList().size(), 1);
    }

    // The list shows each location's category, which changes when the category record is renamed.
    // The change is made through the session, behind the list's back, so it shows after the
    // refresh notice has been posted and handled. The highlight must stay on the same location.
    void renamedCategoryShowsAfterTheRefreshNotice() {
        auto* browse = open();
        browse->sheet()->setCurrentIndex(0);
        QCOMPARE(shownCategory(browse, 0), u"Tools"_s);
        {
            store::TableUse use(m_session->categories());
            store::CategoriesRecord key;
            key.Category = "Tools";
            store::CategoriesRecord category;
            // Fetching by key supplies the whole stored record, so the update changes the name and
            // keeps the other fields.
            QCOMPARE(m_session->categories().fetch(store::CategoriesKeys::K_Category, key, category),
                     store::StoreResult::Ok);
            category.Category = "Gadgets";
            QCOMPARE(m_session->categories().update(category), store::StoreResult::Ok);
        }
        m_test->context().refreshNotice().post();
        QTRY_COMPARE(shownCategory(browse, 0), u"Gadgets"_s);
        QCOMPARE(currentDescription(browse), u"alpha"_s);
    }

    void headingClickSorts() {
        auto* browse = open();
        // Headings take the mouse on the header's viewport. Five pixels past the left edge lies
        // inside the section, clear of a hit on its neighbour.
        QTest::mouseClick(browse->list()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(browse->list()->horizontalHeader()->sectionViewportPosition(4) + 5, 5));
        QCOMPARE(browse->source().sortColumn(), std::optional<int>(4));
        QCOMPARE(shownDescriptions(browse), (QStringList{u"alpha"_s, u"Bravo"_s, u"Charlie"_s}));
        // Sorting by the column already in use turns the order round: ratings 3, 7, 9 become 9, 7,
        // 3.
        browse->sortByColumn(4);
        QCOMPARE(shownDescriptions(browse), (QStringList{u"Charlie"_s, u"Bravo"_s, u"alpha"_s}));
        // Another tab ends the heading sort.
        browse->sheet()->setCurrentIndex(1);
        QVERIFY(!browse->source().sortColumn().has_value());
    }

    // Width, column order and heading sort each have to come back. Two entries are involved:
    // SRCFOriginal holds the program's format as it was when the layout was stored, SRCF the
    // user's layout. Comparing the former with the current format tells whether the latter still
    // applies.
    void layoutIsKeptAcrossARestart() {
        auto* browse = open();
        QVERIFY(m_test->positions().readEntry("BrowseQUORVA", "SRCFOriginal?Browse:1") ==
                gui::LocationsBrowse::builtInFormat());
        browse->list()->horizontalHeader()->resizeSection(2, 333);
        // Moves the section at position 3, Category, to position 1. Logical numbers stay with
        // their columns, so the check after reopening asks which column stands at position 1.
        browse->list()->horizontalHeader()->moveSection(3, 1);
        browse->sortByColumn(4);
        browse->closeWindow();
        // The first window has to be gone before the next opens, so that the layout can come from
        // the stored entry alone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_test->positions().readEntry("BrowseQUORVA", "SRCF?Browse:1") !=
                gui::LocationsBrowse::builtInFormat());

        auto* again = open();
        const auto* header = again->list()->horizontalHeader();
        // A few pixels are allowed, since the width is stored in the text format and may be
        // rounded on the way.
        QVERIFY(std::abs(header->sectionSize(2) - 333) <= 4);
        QCOMPARE(header->logicalIndex(1), 3);
        QCOMPARE(again->source().sortColumn(), std::optional<int>(4));
    }

    // Undoes all three kinds of change at once: width, position and heading sort. The width
    // expected is that of the built-in format, taken before anything was changed.
    void altF12RestoresTheProgramsLayout() {
        auto* browse = open();
        auto* header = browse->list()->horizontalHeader();
        const int width = browse->list()->formatWidth(2);
        header->resizeSection(2, width + 150);
        header->moveSection(3, 1);
        browse->sortByColumn(4);
        browse->list()->setFocus();
        QTest::keyClick(browse->list(), Qt::Key_F12, Qt::AltModifier);
        QCOMPARE(header->sectionSize(2), width);
        QCOMPARE(header->logicalIndex(1), 1);
        QVERIFY(!browse->source().sortColumn().has_value());
    }

    void altMOpensTheListsOwnMenu() {
        auto* browse = open();
        browse->list()->setFocus();
        QTest::keyClick(browse->list(), Qt::Key_M, Qt::AltModifier);
        auto* menu = browse->listMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList items;
        for (auto* action : menu->actions()) {
            if (!action->isSeparator()) {
                items.push_back(action->text());
            }
        }
        QCOMPARE(items, (QStringList{u"Sort &Ascending"_s, u"Sort &Descending"_s, u"&Best Fit\tAlt+F11"_s,
                                     u"Default &Layout\tAlt+F12"_s, u"&Compact Rows\tAlt+C"_s, u"C&olumns"_s,
                                     u"Export as &Text..."_s, u"Export as &HTML..."_s, u"&Filter..."_s}));
        menu->close();
        // The same menu is a submenu of the popup menu, every time the popup shows.
        for (int shown = 0; shown < 2; ++shown) {
            auto* popup = browse->popupMenu();
            popup->popup(browse->list()->viewport()->mapToGlobal(QPoint(5, 5)));
            QCOMPARE(popup->actions().count(menu->menuAction()), 1);
            QCOMPARE(popup->actions().last()->text(), u"&List"_s);
            popup->close();
        }
    }

    void listMenuFilterOpensTheQueryDialog() {
        auto* browse = open();
        browse->listMenu()->findChild<QAction*>(u"filter"_s)->trigger();
        QVERIFY(browse->findChild<gui::QueryWizard*>() != nullptr);
    }

    void sortItemsOrderByTheHighlightedColumn_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("descriptions");
        QTest::newRow("rating ascending")
            << 4 << u"sortAscending"_s << QStringList{u"alpha"_s, u"Bravo"_s, u"Charlie"_s};
        QTest::newRow("rating descending")
            << 4 << u"sortDescending"_s << QStringList{u"Charlie"_s, u"Bravo"_s, u"alpha"_s};
        QTest::newRow("location descending")
            << 2 << u"sortDescending"_s << QStringList{u"alpha"_s, u"Bravo"_s, u"Charlie"_s};
        QTest::newRow("keyword ascending, ties by record")
            << 5 << u"sortAscending"_s << QStringList{u"Charlie"_s, u"Bravo"_s, u"alpha"_s};
    }
    void sortItemsOrderByTheHighlightedColumn() {
        QFETCH(int, column);
        QFETCH(QString, item);
        QFETCH(QStringList, descriptions);
        auto* browse = open();
        browse->sheet()->setCurrentIndex(1);
        // The column of the current cell decides what is sorted; the row plays no part. The list
        // starts on the location tab, so the sort also has to replace an order that is not the
        // default.
        browse->list()->setCurrentIndex(browse->model()->index(1, column));
        browse->listMenu()->findChild<QAction*>(item)->trigger();
        QCOMPARE(browse->source().sortColumn(), std::optional<int>(column));
        QCOMPARE(shownDescriptions(browse), descriptions);
        QCOMPARE(browse->list()->horizontalHeader()->sortIndicatorSection(), column);
    }

    void layoutItemsDoWhatTheirKeysDo() {
        auto* browse = open();
        auto* header = browse->list()->horizontalHeader();
        const int width = browse->list()->formatWidth(2);
        // Five pixels is too narrow for the contents, so a best fit has to widen the column.
        header->resizeSection(2, 5);
        browse->listMenu()->findChild<QAction*>(u"bestFit"_s)->trigger();
        QVERIFY(header->sectionSize(2) > 5);
        header->moveSection(3, 1);
        browse->listMenu()->findChild<QAction*>(u"defaultLayout"_s)->trigger();
        QCOMPARE(header->sectionSize(2), width);
        QCOMPARE(header->logicalIndex(1), 1);
    }

    // The export follows the list: its query, its row order and its visible columns in their
    // current places. The icon column is left out though it shows. A rating of 0 becomes an empty
    // field, and in HTML the characters &, < and > are escaped, in addresses as well.
    void exportWritesTheVisibleRows_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("lines");
        const QString header = u"Location\tDescription\tCategory\tRating"_s;
        QTest::newRow("text, every row")
            << u"exportText"_s << QString()
            << QStringList{header, u"https://c.example/\talpha\tTools\t3"_s,
                           u"https://b.example/\tBravo\tNews\t7"_s, u"ftp://a.example/\tCharlie\tNews\t9"_s,
                           u"https://t.example/?a=1&b=2\tTom & <Jerry>\tNews\t"_s};
        QTest::newRow("text, only the query's rows")
            << u"exportText"_s << u"URL:Rating > 5"_s
            << QStringList{header, u"https://b.example/\tBravo\tNews\t7"_s,
                           u"ftp://a.example/\tCharlie\tNews\t9"_s};
        QTest::newRow("html, only the query's rows, escaped")
            << u"exportHtml"_s << u"URL:Category = 'News'"_s
            << QStringList{
                   u"<!DOCTYPE html>"_s,
                   u"<html>"_s,
                   u"<head><meta charset=\"utf-8\"></head>"_s,
                   u"<body>"_s,
                   u"<table border=\"1\">"_s,
                   u"<tr><th>Location</th><th>Description</th><th>Category</th><th>Rating</th></tr>"_s,
                   u"<tr><td>https://b.example/</td><td>Bravo</td><td>News</td><td>7</td></tr>"_s,
                   u"<tr><td>ftp://a.example/</td><td>Charlie</td><td>News</td><td>9</td></tr>"_s,
                   u"<tr><td>https://t.example/?a=1&amp;b=2</td><td>Tom &amp; &lt;Jerry&gt;</td>"
                   u"<td>News</td><td></td></tr>"_s,
                   u"</table>"_s,
                   u"</body>"_s,
                   u"</html>"_s};
    }
    void exportWritesTheVisibleRows() {
        QFETCH(QString, item);
        QFETCH(QString, query);
        QFETCH(QStringList, lines);
        test::addLocation(*m_session, "https://t.example/?a=1&b=2", "Tom & <Jerry>", "News", 0);
        auto* browse = open();
        // The first case passes an empty query, which is accepted and keeps every row.
        QVERIFY(browse->applyQuery(query.toStdString()));
        // Only the columns that show, in the order they show.
        auto* header = browse->list()->horizontalHeader();
        // Hides everything from Keyword on, leaving icons, Description, Location, Category and
        // Rating. Moving Location to position 1 then puts it before Description, as the expected
        // heading line has it.
        for (int column = 5; column < header->count(); ++column) {
            header->hideSection(column);
        }
        header->moveSection(2, 1);
        const QString file = QDir::current().filePath(u"list.out"_s);
        QString caption;
        // Takes the place of the file dialog and notes the caption. It refers to local variables,
        // which is sound because the chooser is called during trigger() and cleanup() removes it.
        gui::LocationsListMenu::setFileChooser([&](QWidget*, const QString& asked, const QString&) {
            caption = asked;
            return file;
        });
        browse->listMenu()->findChild<QAction*>(item)->trigger();
        QVERIFY(caption.startsWith(u"Export the List as "_s));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file is read without text conversion, so this also fixes the line ends and the
        // single newline after the last line.
        QCOMPARE(QString::fromUtf8(written.readAll()), lines.join(u'\n') + u'\n');
        QVERIFY(m_test->messages().shown().empty());
    }

    void exportCancelledWritesNothing() {
        auto* browse = open();
        // An empty name is how the chooser reports that the user cancelled.
        gui::LocationsListMenu::setFileChooser(
            [](QWidget*, const QString&, const QString&) { return QString(); });
        browse->listMenu()->findChild<QAction*>(u"exportText"_s)->trigger();
        QVERIFY(QDir::current().entryList({u"*.out"_s, u"*.txt"_s}, QDir::Files).isEmpty());
    }

    void exportToAnUnwritablePlaceSaysSo() {
        auto* browse = open();
        gui::LocationsListMenu::setFileChooser([](QWidget*, const QString&, const QString&) {
            // The folder does not exist, so the file cannot be created. The message has to name
            // the path, or the user could not tell what failed.
            return QDir::current().filePath(u"no/such/list.txt"_s);
        });
        browse->listMenu()->findChild<QAction*>(u"exportText"_s)->trigger();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), 1u);
        QCOMPARE(shown[0].caption, "Export");
        QVERIFY(QString::fromStdString(shown[0].text).contains(u"no/such/list.txt"_s));
    }

    // Alt+C on the list switches the rows; the setting stays where it always was.
    void altCSwitchesCompactRowsAndKeepsThem() {
        // The switch is tried by key and by menu, and each setting is carried through a reopening,
        // since switching back has to be stored too. The query is in force to show that changing
        // the row height does not reset the list's contents.
        auto* browse = open();
        const int normal = browse->list()->rowHeight(0);
        QVERIFY(browse->applyQuery("URL:Rating > 5"));
        browse->list()->setFocus();
        QTest::keyClick(browse->list(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(browse->listMenu()->isCompact());
        QVERIFY(browse->list()->rowHeight(0) < normal);
        QCOMPARE(browse->queryText(), "URL:Rating > 5");
        QCOMPARE(m_test->positions().readEntry("BrowseQUORVA", "Display?Browse:1"), "Compact");
        // The old window is destroyed by reopen(), so the pointer has to be replaced before it is
        // used again.
        browse = reopen(browse);
        QVERIFY(browse->listMenu()->isCompact());
        QVERIFY(browse->list()->rowHeight(0) < normal);
        browse->list()->setFocus();
        QTest::keyClick(browse->list(), Qt::Key_C, Qt::AltModifier);
        QCOMPARE(browse->list()->rowHeight(0), normal);
        browse = reopen(browse);
        QVERIFY(!browse->listMenu()->isCompact());
        QCOMPARE(browse->list()->rowHeight(0), normal);
        // The menu item is the same switch, and shows its state.
        browse->listMenu()->findChild<QAction*>(u"compactRows"_s)->trigger();
        QVERIFY(browse->listMenu()->isCompact());
        // The tick is brought up to date when the menu is about to show. Emitting the signal does
        // that without opening the menu.
        Q_EMIT browse->listMenu()->aboutToShow();
        QVERIFY(browse->listMenu()->findChild<QAction*>(u"compactRows"_s)->isChecked());
    }

    void anotherBuiltInFormatDiscardsTheStoredLayout() {
        (void)m_test->positions().writeEntry("BrowseQUORVA", "SRCFOriginal?Browse:1", "10L~Old~@s10@");
        (void)m_test->positions().writeEntry("BrowseQUORVA", "SRCF?Browse:1", "10L~Old~@s10@");
        // The stored original no longer equals the format built into the program, so column
        // numbers in the stored layout cannot be relied on. Opening drops that layout and writes
        // the current format in its place.
        auto* browse = open();
        QCOMPARE(m_test->positions().readEntry("BrowseQUORVA", "SRCFOriginal?Browse:1"),
                 std::string(gui::LocationsBrowse::builtInFormat()));
        QCOMPARE(browse->list()->horizontalHeader()->logicalIndex(1), 1);
    }

    void statusIconsFollowTheTest_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("validated");
        QTest::addColumn<QString>("reason");
        QTest::newRow("passes") << 200 << 1 << QString();
        QTest::newRow("not found") << 404 << 2 << u"404 Not Found"_s;
    }
    // A pass closes the Test window; after a failure it says why until it is closed.
    void statusIconsFollowTheTest() {
        // A real request goes to a server on this machine. Status 200 stores Validated 1 and no
        // reason; 404 stores 2 and "404 Not Found". The date of the test is stored in both cases.
        QFETCH(int, status);
        QFETCH(int, validated);
        QFETCH(QString, reason);
        test::LoopbackHttpServer server;
        server.route("/page", {.status = status, .body = status == 200 ? "<html>fine</html>" : "gone"});
        // The digit sorts before letters, so "0 local" is row 0 and highlighted when the list
        // opens. Test works on the highlighted row, and the tests below use the same device.
        test::addLocation(*m_session, server.url("/page"), "0 local", "News");
        auto* browse = open();
        QCOMPARE(currentDescription(browse), u"0 local"_s);
        browse->button(u"testButton"_s)->click();
        auto* window = test::openWindow<gui::LinkTestWindow>(*m_host);
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), u"Link Test"_s);
        QCOMPARE(window->progress()->maximum(), 100);
        // A failure leaves the window open, and the browse disabled, until the user closes it. A
        // pass needs no click, so the wait for the window to go serves both cases.
        if (!reason.isEmpty()) {
            QTRY_VERIFY(window->tested());
            QCOMPARE(window->outcome()->text(), u"Failed: "_s + reason);
            QCOMPARE(window->cancelButton()->text(), u"Close"_s);
            QVERIFY(!browse->isEnabled());
            window->cancelButton()->click();
        }
        QTRY_VERIFY(test::openWindow<gui::LinkTestWindow>(*m_host) == nullptr);
        const auto tested = locationNamed(server.url("/page"));
        QCOMPARE(tested.Validated, validated);
        QCOMPARE(tested.LastValidated, m_test->clock().today());
        QCOMPARE(QString::fromStdString(tested.LastError.str()), reason);
        QCOMPARE(browse->model()->data(browse->model()->index(0, 0), Qt::DecorationRole).isNull(), false);
    }

    // The Test button keeps the time limits of section "LinkTest", as Validate All Links does.
    void testButtonKeepsTheLinkTestLimits() {
        test::LoopbackHttpServer server;
        server.route("/slow", {.neverAnswer = true});
        test::addLocation(*m_session, server.url("/slow"), "0 slow", "News");
        // The result of write() is false when it succeeds. The limits are in place before Test is
        // pressed; one second for the whole attempt and no pause between tries keep the test
        // short.
        QVERIFY(!m_test->context().quorvaIni().write(
            "LinkTest", {{"ConnectTimeout", "1"}, {"TotalTimeout", "1"}, {"RetryPause", "0"}}));
        auto* browse = open();
        browse->button(u"testButton"_s)->click();
        auto* window = test::openWindow<gui::LinkTestWindow>(*m_host);
        QVERIFY(window != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(window->tested(), 10000);
        QCOMPARE(window->outcome()->text(), u"Failed: timed out after 1 s"_s);
        window->cancelButton()->click();
        QTRY_VERIFY(test::openWindow<gui::LinkTestWindow>(*m_host) == nullptr);
        // A timeout counts as a failed test (2), unlike a cancelled one, which leaves the record
        // as it was.
        QCOMPARE(locationNamed(server.url("/slow")).Validated, 2);
    }

    // A move keeps the window open with every answer on the way.
    void testOfAMovedLocationShowsEveryHop() {
        test::LoopbackHttpServer server;
        // Two moves in a row, so that the list of hops has a middle entry. Each line shows the
        // status and the address that gave it, ending with the 200.
        server.route("/old", {.status = 301, .location = "/older"});
        server.route("/older", {.status = 302, .location = "/new"});
        server.route("/new", {.body = "<html>here</html>"});
        test::addLocation(*m_session, server.url("/old"), "0 moved", "News");
        auto* browse = open();
        browse->button(u"testButton"_s)->click();
        auto* window = test::openWindow<gui::LinkTestWindow>(*m_host);
        QVERIFY(window != nullptr);
        QTRY_VERIFY(window->tested());
        QCOMPARE(window->outcome()->text(),
                 u"Passed, moved to "_s + QString::fromStdString(server.url("/new")));
        QStringList hops;
        for (int row = 0; row < window->hops()->count(); ++row) {
            hops.push_back(window->hops()->item(row)->text());
        }
        const auto address = [&](const char* path) { return QString::fromStdString(server.url(path)); };
        QCOMPARE(hops, (QStringList{u"301  "_s + address("/old"), u"302  "_s + address("/older"),
                                    u"200  "_s + address("/new")}));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(test::openWindow<gui::LinkTestWindow>(*m_host) == nullptr);
        // The record keeps its old address; MovedTo takes the end of the chain, "/new", and not
        // the step between. A location that moved still counts as passed.
        QCOMPARE(locationNamed(server.url("/old")).MovedTo.str(), server.url("/new"));
        QCOMPARE(locationNamed(server.url("/old")).Validated, 1);
    }

    // Last Error is hidden until the user shows it; the choice is kept, and Alt+F12 hides it again.
    void columnChooserShowsTheReasonColumn() {
        auto* browse = open();
        auto* header = browse->list()->horizontalHeader();
        // Last Error is the last column. Its number is taken from the model, so it holds if
        // columns are added before it.
        const int reason = browse->model()->columnCount() - 1;
        QCOMPARE(browse->model()->headerData(reason, Qt::Horizontal, Qt::DisplayRole).toString(),
                 u"Last Error"_s);
        QVERIFY(header->isSectionHidden(reason));
        auto* menu = browse->columnChooser()->menu();
        // The entries are made or refreshed when the menu is about to show, so the signal is sent
        // before they are read.
        Q_EMIT menu->aboutToShow();
        QStringList items;
        for (auto* item : menu->actions()) {
            items.push_back(item->text());
        }
        // One entry fewer than there are columns: the icon column cannot be chosen. The next check
        // makes sure that no entry is nameless.
        QCOMPARE(items.size(), reason);
        QVERIFY(!items.contains(QString()) && items.contains(u"Custom 3"_s));
        auto* item = menu->findChild<QAction*>(u"column Last Error"_s);
        QVERIFY(item != nullptr && !item->isChecked());
        item->trigger();
        QVERIFY(!header->isSectionHidden(reason));
        QVERIFY(header->sectionSize(reason) > 10);
        // Hides a column that shows by default, so that the reopening proves both directions: one
        // column the user added and one the user removed. Column 8 below is Comments.
        browse->columnChooser()->setShown(u"Comments"_s, false);
        browse = reopen(browse);
        header = browse->list()->horizontalHeader();
        QVERIFY(!header->isSectionHidden(reason));
        QVERIFY(header->isSectionHidden(8));
        browse->list()->setFocus();
        QTest::keyClick(browse->list(), Qt::Key_F12, Qt::AltModifier);
        QVERIFY(header->isSectionHidden(reason));
        QVERIFY(!header->isSectionHidden(8));
        QVERIFY(browse->listMenu()->actions().contains(browse->columnChooser()->menu()->menuAction()));
    }

    // Update Moved Locations works on the highlighted rows and leaves one whose new address is taken.
    void updateMovedLocationsTakesTheNewAddressesOfTheSelection() {
        // Bravo's new address is free. alpha's is the one Charlie already has, so taking it would
        // give two locations the same address.
        for (const auto& [location, movedTo] :
             {std::pair<std::string, std::string>{"https://b.example/", "https://b2.example/"},
              {"https://c.example/", "ftp://a.example/"}}) {
            auto record = locationNamed(location);
            record.MovedTo = movedTo;
            store::TableUse use(m_session->locations());
            QCOMPARE(m_session->locations().update(record), store::StoreResult::Ok);
        }
        auto* browse = open();
        browse->list()->selectAll();
        // Charlie is selected too but has no new address. It appears in neither count of the
        // message, which speaks of one changed and one kept.
        QCOMPARE(browse->selectedIds().size(), std::size_t{3});
        auto* popup = browse->popupMenu();
        popup->popup(browse->list()->viewport()->mapToGlobal(QPoint(5, 5)));
        QStringList items;
        for (auto* action : popup->actions()) {
            items.push_back(action->text());
        }
        popup->close();
        QCOMPARE(items.indexOf(u"Update &Moved Locations"_s), items.indexOf(u"&Test"_s) + 1);
        // The action may belong to the popup or to the browse, so both are searched.
        auto* update = popup->findChild<QAction*>(u"updateMovedLocations"_s);
        if (update == nullptr) {
            update = browse->findChild<QAction*>(u"updateMovedLocations"_s);
        }
        QVERIFY(update != nullptr && update->isEnabled());
        update->trigger();
        // The record is found under its new address with its description intact, so it was updated
        // and not replaced by a blank one. alpha keeps both its old address and the note of the
        // new one.
        QCOMPARE(locationNamed("https://b2.example/").Description.str(), "Bravo");
        QCOMPARE(locationNamed("https://c.example/").MovedTo.str(), "ftp://a.example/");
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].caption, "Update Moved Locations");
        QVERIFY(shown[0].text.starts_with(
            "1 location now uses its new address.\n1 location kept the old address"));
        QCOMPARE(shownDescriptions(browse), (QStringList{u"alpha"_s, u"Bravo"_s, u"Charlie"_s}));
    }

    void cancelledTestStoresNothing() {
        test::LoopbackHttpServer server;
        server.route("/slow", {.neverAnswer = true});
        test::addLocation(*m_session, server.url("/slow"), "0 slow", "News");
        auto* browse = open();
        browse->button(u"testButton"_s)->click();
        auto* window = test::openWindow<gui::LinkTestWindow>(*m_host);
        // Waits until the server has the request. A cancel before that would not show that a test
        // already under way can be stopped.
        QVERIFY(server.waitForRequests(1, std::chrono::seconds(5)));
        window->cancelButton()->click();
        QTRY_VERIFY(test::openWindow<gui::LinkTestWindow>(*m_host) == nullptr);
        // 0 is the state of a location never tested, so the cancelled attempt is not taken for a
        // failure.
        QCOMPARE(locationNamed(server.url("/slow")).Validated, 0);
        QCOMPARE(locationNamed(server.url("/slow")).LastValidated, 0);
        QVERIFY(browse->isRunning());
    }

    // Print runs the report wizard for the list, which waits for it as it waits for its forms.
    void printRunsTheReportWizardForTheList() {
        auto* browse = open();
        browse->button(u"printButton"_s)->click();
        auto* wizard = test::openWindow<gui::ReportWizard>(*m_host);
        QVERIFY(wizard != nullptr);
        // The browse is disabled while the wizard is open and has to be usable again after Escape.
        QVERIFY(!browse->isEnabled());
        QTest::keyClick(wizard, Qt::Key_Escape);
        QTRY_VERIFY(test::openWindow<gui::ReportWizard>(*m_host) == nullptr);
        QVERIFY(browse->isEnabled());
        QVERIFY(browse->isRunning());
    }

    // A shortcut in a subfolder of the Favorites folder takes the subfolder's name as its
    // category; one directly in the folder gets the default category. The two files also differ in
    // their line ends, and both are read.
    void droppedShortcutIsFiledUnderItsFolder() {
        const auto favorites = std::filesystem::current_path() / "Favorites";
        std::filesystem::create_directories(favorites / "Tools");
        std::ofstream(favorites / "Tools" / "Hammer.url")
            << "[InternetShortcut]\r\nURL=https://hammer.example/\r\n";
        std::ofstream(favorites / "Plain.url") << "[InternetShortcut]\nURL=https://plain.example/\n";
        std::ofstream(favorites / "Empty.url") << "[InternetShortcut]\n";
        (void)m_test->context().quorvaIni().write("Settings", "Favorites", favorites.string());
        auto* browse = open();
        const auto url = [](const std::filesystem::path& file) {
            return QUrl::fromLocalFile(QString::fromStdString(file.string()));
        };
        // Four files are dropped but two are taken: one shortcut has no URL line, and notes.txt is
        // neither a shortcut nor present on disk. They are passed over without a message, so the
        // three locations become five.
        browse->dropFiles({url(favorites / "Tools" / "Hammer.url"), url(favorites / "Plain.url"),
                           url(favorites / "Empty.url"), url(favorites / "notes.txt")});
        const auto hammer = locationNamed("https://hammer.example/");
        QCOMPARE(hammer.Category.str(), "Tools");
        // The description is the file name with its ending kept.
        QCOMPARE(hammer.Description.str(), "Hammer.url");
        QCOMPARE(hammer.Keyword.str(), "");
        QCOMPARE(locationNamed("https://plain.example/").Category.str(), "Internet Explorer");
        QCOMPARE(browse->model()->rowCount(), 5);
        QVERIFY(m_test->messages().shown().empty());
    }

private:
    // The caller does not own the window: it lives until it is closed by the test, by reopen() or
    // by cleanup(). start() is what loads the list, so a browse that was only constructed has
    // nothing to check.
    gui::LocationsBrowse* open() {
        auto* browse = new gui::LocationsBrowse(m_test->context());
        browse->start();
        return browse;
    }
    // Stands for leaving the window and coming back. Closing writes the layout, and the forced
    // delete ends the old window before the new one reads it. The pointer passed in is dead
    // afterwards; use the one returned.
    gui::LocationsBrowse* reopen(gui::LocationsBrowse* browse) {
        browse->closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return open();
    }
    // Takes logical column numbers, which stay the same when columns are moved: 1 is Description,
    // 2 Location, 3 Category, 4 Rating, 5 Keyword, 8 Comments and 10 the password. Blanks at
    // either end are cut off, so they cannot be tested through this.
    QString cell(gui::LocationsBrowse* browse, int row, int column) const {
        return browse->model()
            ->data(browse->model()->index(row, column), Qt::DisplayRole)
            .toString()
            .trimmed();
    }
    // Reads all rows in the order shown, so one comparison checks both which records are listed
    // and how they are sorted.
    QStringList shownDescriptions(gui::LocationsBrowse* browse) const {
        QStringList descriptions;
        for (int row = 0; row < browse->model()->rowCount(); ++row) {
            descriptions.push_back(cell(browse, row, 1));
        }
        return descriptions;
    }
    QString shownCategory(gui::LocationsBrowse* browse, int row) const { return cell(browse, row, 3); }
    // Goes by the list's current row, so it tells where typing or a refresh has left the
    // highlight.
    QString currentDescription(gui::LocationsBrowse* browse) const {
        return cell(browse, browse->list()->currentRow(), 1);
    }
    // Changes the stored record as a whole: the copy from locationNamed() carries the other fields
    // along, and update() writes them back unchanged.
    void setKeyword(const std::string& location, const std::string& keyword) {
        auto record = locationNamed(location);
        record.Keyword = keyword;
        store::TableUse use(m_session->locations());
        QCOMPARE(m_session->locations().update(record), store::StoreResult::Ok);
    }
    // Reads the whole table and compares addresses exactly, upper and lower case included. An
    // address that is not stored gives an empty record and no failure, so a check for 0 or an
    // empty text does not show that the location exists.
    store::LocationsRecord locationNamed(const std::string& location) {
        for (const auto& record : test::allRecords(m_session->locations())) {
            if (record.Location == location) {
                return record;
            }
        }
        return {};
    }

    QByteArray m_path;
    // The order of declaration matters when the object is destroyed: the session goes first, then
    // the host, then the context with the store.
    std::optional<test::GuiTestContext> m_test;
    std::optional<test::MdiHost> m_host;
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestLocationsBrowse)
#include "TestLocationsBrowse.moc"
