/*
 * Drives the favorites import window with clicks and keys, then compares its messages, its list
 * and the stored locations with what the test data should give. Each test gets a new context whose
 * directory holds a home folder with favorites and a Chromium profile. Questions are answered from
 * a queue, so an answer has to be queued before the step that asks. Reading and importing finish
 * through the event loop, so tests set up signal spies first and then wait. A separate session on
 * the context's store counts what the window has written.
 */
#include "gui/import/FavoritesImportWindow.h"
#include "gui/import/ImportMain.h"
#include "gui/import/ImportProcedures.h"
#include "gui/shell/ListView.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace fs = std::filesystem;

class TestFavoritesImport final : public QObject {
    Q_OBJECT
private slots:
    // The context comes first because the session needs its store and the home folder lies in its
    // directory. The favorites are copied recursively since some lie in subfolders, such as
    // Café/Menu.url. copy_file makes no folders itself, so the whole profile path is created
    // before the Bookmarks file is copied.
    void init() {
        m_test.emplace();
        m_session.emplace(m_test->store());
        m_home = m_test->directory().path() / "home";
        fs::copy(test::testDataDir() / "import/favorites", m_home / "Favorites", fs::copy_options::recursive);
        const auto chromium = m_test->directory().path() / "config" / "chromium" / "Default";
        fs::create_directories(chromium);
        fs::copy_file(test::testDataDir() / "import/chromium/Bookmarks", chromium / "Bookmarks");
    }
    // Goes in the reverse order of init: windows opened on the context close first, then the
    // session on its store is released, and the context goes last.
    void cleanup() {
        test::closeTopLevelWindows();
        m_session.reset();
        m_test.reset();
    }

    void answeringNoOpensNothing() {
        // The question is asked inside open(), before it returns, so the answer must already be
        // waiting in the queue.
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        QVERIFY(gui::FavoritesImportWindow::open(m_test->context()) == nullptr);
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].caption, std::string("Import from IE"));
        QCOMPARE(shown[0].text, std::string("This process will copy all of your Microsoft Internet Explorer "
                                            "bookmarks in the Quorvane database.  Do you wish to proceed?"));
        QCOMPARE(shown[0].icon, shell::MessageIcon::Exclamation);
        QCOMPARE(shown[0].defaultAnswer, shell::MessageAnswer::No);
    }

    void importsTheFavoritesFolderAndEndsWithTheCount() {
        auto* window = openRead();
        QCOMPARE(window->windowTitle(), u"Loading URLs..."_s);
        QCOMPARE(sourceNames(window), QStringList({u"Favorites folder"_s, u"Chromium: Default"_s}));
        QCOMPARE(cell(window, 0, 0), u"Café/Menu.url"_s);
        QCOMPARE(cell(window, 1, 1), QString()); // a shortcut without an address
        // Seven rows are listed but five locations are stored below, so a row in the list is no
        // promise that its shortcut can be imported.
        QCOMPARE(rows(window), 7);
        QCOMPARE(window->findChild<QLabel*>(u"status"_s)->text(), toQt(m_home / "Favorites"));

        // Both spies are connected before the key press, since a spy records only what is emitted
        // after it was made.
        QSignalSpy refreshed(&m_test->context().refreshNotice(), &gui::RefreshNotice::refreshRequested);
        QSignalSpy ended(window, &gui::FavoritesImportWindow::importEnded);
        // The window may delete itself once the run is over. The QPointer then turns null, so the
        // checks below accept either a deleted window or one that has stopped running.
        QPointer<gui::FavoritesImportWindow> watched = window;
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().first().toLongLong(), 5LL);
        QTRY_VERIFY(watched.isNull() || !watched->isRunning());
        // Polled rather than compared at once, because the notice may arrive later than
        // importEnded. Exactly one notice is expected for the whole run, not one for each
        // location.
        QTRY_COMPARE(refreshed.count(), 1);
        QCOMPARE(m_test->messages().shown().back().caption, std::string("Complete"));
        QCOMPARE(m_test->messages().shown().back().text, std::string("5 bookmark(s) imported."));
        QCOMPARE(locationCount(), 5);
        // The place read from stays on its line; the favorite being loaded shows beside the progress.
        if (watched) {
            QCOMPARE(watched->findChild<QLabel*>(u"status"_s)->text(), toQt(m_home / "Favorites"));
            QVERIFY(watched->findChild<QLabel*>(u"current"_s)->text().startsWith(u"Loading http"_s));
        }
        // The keyword comes from the address, as for every other location added.
        {
            auto& locations = m_session->locations();
            // Lives to the end of the block, so the table stays in use until the cursor has passed
            // the last record.
            store::TableUse use(locations);
            auto cursor = locations.read({});
            store::LocationsRecord record;
            while (cursor.next(record)) {
                QCOMPARE(record.Keyword.str(),
                         record.Location.str().substr(0, record.Location.str().find("://")));
            }
        }

        // Once more: nothing new, and the count says so.
        auto* again = openRead();
        // A new spy, because the earlier one is tied to the first window and already holds a
        // signal.
        QSignalSpy endedAgain(again, &gui::FavoritesImportWindow::importEnded);
        again->startButton()->click();
        QVERIFY(endedAgain.wait(10000));
        QCOMPARE(m_test->messages().shown().back().text,
                 std::string("0 bookmark(s) imported. (5 already stored)"));
        QCOMPARE(locationCount(), 5);
    }

    void aBrowserProfileIsASourceOfItsOwn() {
        auto* window = openRead();
        // Made after openRead has waited for the first reading, so the signal it waits for belongs
        // to the newly chosen source.
        QSignalSpy read(window, &gui::FavoritesWindow::favoritesRead);
        // The index follows the order of the source box: 0 is the Favorites folder, 1 is
        // "Chromium: Default".
        window->chooseSource(1);
        QVERIFY(read.wait(10000));
        QCOMPARE(rows(window), 5);
        // The name carries the folders above the bookmark, joined by slashes, so "Team wiki" in
        // Bookmarks bar, Work, Team becomes one path.
        QCOMPARE(cell(window, 2, 0), u"Bookmarks bar/Work/Team/Team wiki"_s);
        QSignalSpy ended(window, &gui::FavoritesImportWindow::importEnded);
        // Another source than the one agreed to is asked about by its name: No leaves the window.
        const auto asked = m_test->messages().shown().size();
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        window->startButton()->click();
        QCOMPARE(m_test->messages().shown().size(), asked + 1);
        QCOMPARE(m_test->messages().shown().back().caption, std::string("Import from Chromium"));
        QCOMPARE(m_test->messages().shown().back().text,
                 std::string("This process will copy all of your Chromium bookmarks (profile Default) in the "
                             "Quorvane database.  Do you wish to proceed?"));
        // No ends neither the window nor the chance to import: the same button asks again below,
        // and the Yes queued for it starts the run.
        QVERIFY(window->isRunning());
        QCOMPARE(locationCount(), 0);
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        window->startButton()->click();
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().first().toLongLong(), 5LL);
        // The window remembers the source for the next time.
        QCOMPARE(m_test->context().quorvaIni().read("Import", "Favorites Source"),
                 std::string("Chromium: Default"));
        // Opening again without choosing a source must select the remembered one, although the
        // Favorites folder stands first in the list.
        auto* next = openRead();
        QCOMPARE(next->findChild<QComboBox*>(u"sources"_s)->currentText(), u"Chromium: Default"_s);
    }

    void exitMidwayKeepsWhatWasAdded() {
        for (int i = 0; i < 200; ++i) {
            // Adding 1000 gives each name four digits, Many 1000 to Many 1199, so sorting by text
            // keeps the order of the numbers. The addresses differ too, many0 to many199, so none
            // is dropped as already stored.
            std::ofstream(m_home / "Favorites" / ("Many " + std::to_string(1000 + i) + ".url"))
                << "[InternetShortcut]\nURL=http://many" << i << ".example.com/\n";
        }
        auto* window = openRead();
        QSignalSpy refreshed(&m_test->context().refreshNotice(), &gui::RefreshNotice::refreshRequested);
        auto* progress = window->findChild<QProgressBar*>(u"progress"_s);
        // The queued connection presses Exit from the event loop instead of from within the
        // progress bar's own update. Several values of 40 or more may be waiting, so Exit can be
        // pressed more than once. With the window as context object, Qt discards calls still
        // waiting when the window is destroyed, and the captured pointer is not used after that.
        connect(
            progress, &QProgressBar::valueChanged, window,
            [window](int value) {
                if (value >= 40) {
                    window->exitButton()->click();
                }
            },
            Qt::QueuedConnection);
        QPointer<gui::FavoritesImportWindow> watched = window;
        window->startButton()->click();
        QTRY_VERIFY(watched.isNull() || !watched->isRunning());
        const int added = locationCount();
        // A range, not an exact number, because more favorites may be added before the queued Exit
        // gets its turn. The lower bound shows that added locations are kept, the upper one that
        // the run stopped well before the end.
        QVERIFY2(added >= 30 && added < 150, qPrintable(QString::number(added))); // of 205
        QCOMPARE(m_test->messages().shown().size(), std::size_t{1});              // the question only
        // A run that is broken off sends no refresh notice and shows no "Complete" message; both
        // belong to a run that reaches its end.
        QCOMPARE(refreshed.count(), 0);
    }

    void whatCannotBeReadIsShownByName() {
        std::ofstream(m_home / "Favorites" / "Huge.url") << "[InternetShortcut]\n";
        // Only the size matters here: 100 * 1024 * 1024 bytes is the 100 MB named in the message,
        // and the file is refused for it.
        fs::resize_file(m_home / "Favorites" / "Huge.url", 100u * 1024 * 1024);
        auto* window = openRead();
        // The seven shortcuts of the test data plus the refused one, which still gets its row.
        QCOMPARE(rows(window), 8);
        const auto shown = m_test->messages().shown();
        // The first message is the question asked on opening, the second the read error.
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[1].caption, std::string("Favorites Read Error"));
        QCOMPARE(shown[1].text, "Some favorites could not be read:\n\n" +
                                    (m_home / "Favorites/Huge.url").string() +
                                    ": too large for an Internet shortcut (100 MB)");
        QPointer<gui::FavoritesImportWindow> watched = window;
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(watched.isNull() || !watched->isRunning());
        QCOMPARE(locationCount(), 0);
    }

    // Yes gives the import window's place to the favorites; No (Return, its default) leaves it.
    void internetExplorerButtonOfTheImportWindowOpensIt_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void internetExplorerButtonOfTheImportWindowOpensIt() {
        QFETCH(bool, yes);
        // The button finds the favorites import by its procedure name. Without this registration
        // it would only report that Read_IE_URLs has not been defined.
        gui::registerImportProcedures(m_test->context().procedures());
        auto* main = new gui::ImportMain(m_test->context());
        main->start();
        QPointer<gui::ImportMain> watched = main;
        m_test->messages().queueAnswer(yes ? shell::MessageAnswer::Yes : shell::MessageAnswer::No);
        main->findChild<QPushButton*>(u"favoritesButton"_s)->click();
        if (yes) {
            QTRY_VERIFY(watched.isNull() || !watched->isRunning());
            QVERIFY(openWindow() != nullptr);
        } else {
            // There is no event to wait for when nothing should happen, so pending events are
            // handled once to let an unwanted close or opening show itself.
            QCoreApplication::processEvents();
            QVERIFY(watched && watched->isRunning());
            QVERIFY(openWindow() == nullptr);
        }
    }

private:
    // Opens the window with Yes to its question and returns once the first reading is over. The
    // wait is skipped when reading has already ended, as it would then last the full ten seconds
    // for a signal that is not coming. A timeout is not reported here; the comparisons in the
    // calling test show it.
    gui::FavoritesImportWindow* openRead() {
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        auto* window = gui::FavoritesImportWindow::open(m_test->context());
        if (window != nullptr && window->isReading()) {
            QSignalSpy read(window, &gui::FavoritesWindow::favoritesRead);
            read.wait(10000);
        }
        return window;
    }

    // Looks through the existing widgets, hidden ones too, so isRunning() is needed to pass over a
    // window that has ended but is not yet deleted.
    static gui::FavoritesImportWindow* openWindow() {
        for (auto* widget : QApplication::allWidgets()) {
            if (auto* window = qobject_cast<gui::FavoritesImportWindow*>(widget);
                window != nullptr && window->isRunning()) {
                return window;
            }
        }
        return nullptr;
    }

    static QString toQt(const fs::path& path) { return QString::fromStdString(path.string()); }

    static int rows(gui::FavoritesWindow* window) {
        return window->findChild<gui::ListView*>(u"shortcuts"_s)->model()->rowCount();
    }
    // Column 0 holds the name with its folders, column 1 the address. A row or column outside the
    // model gives an empty string, not an error, so an empty result alone does not show that the
    // row exists.
    static QString cell(gui::FavoritesWindow* window, int row, int column) {
        const auto* model = window->findChild<gui::ListView*>(u"shortcuts"_s)->model();
        return model->index(row, column).data().toString();
    }
    static QStringList sourceNames(gui::FavoritesWindow* window) {
        QStringList names;
        auto* sources = window->findChild<QComboBox*>(u"sources"_s);
        for (int index = 0; index < sources->count(); ++index) {
            names << sources->itemText(index);
        }
        return names;
    }

    // Reads the store through the test's own session, so the number is what was really written and
    // not what the window reports.
    int locationCount() {
        auto& locations = m_session->locations();
        store::TableUse use(locations);
        return static_cast<int>(locations.count({}));
    }

    // Declared before the session, so that even without cleanup the session is destroyed before
    // the context whose store it uses.
    std::optional<test::GuiTestContext> m_test;
    std::optional<store::Session> m_session;
    fs::path m_home;
};

// Creates the application object that widgets need and runs the private slots as tests. The moc
// file is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFavoritesImport)
#include "TestFavoritesImport.moc"
