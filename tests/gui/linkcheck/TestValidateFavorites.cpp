/*
 * Checks the window that reads Internet Explorer shortcut files, requests their addresses and
 * leaves only the failing ones in its list. A test writes shortcuts into the Favorites folder
 * below the test directory, lets openRead() answer the question and wait until the files are read,
 * and then presses the start button. The checkEnded signal marks the end of a full check. The
 * server is local, and the short limits written by init keep a silent address from holding up the
 * tests.
 */
#include "gui/linkcheck/ValidateFavoritesWindow.h"
#include "gui/shell/ListView.h"
#include "gui/shell/ProcessWindow.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"
#include "support/LoopbackHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

using namespace Qt::StringLiterals;
using namespace qv;

namespace fs = std::filesystem;

class TestValidateFavorites final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        unsetenv("http_proxy");
        m_test.emplace();
        m_server.emplace();
        m_server->route("/page", {.body = "<html>fine</html>"});
        // The route sets no error status; only the title speaks of an error. The check is expected
        // to list such a page as failing all the same.
        m_server->route("/mentions", {.body = "<html><title>Error 404</title></html>"});
        m_server->route("/silent", {.neverAnswer = true});
        m_favorites = m_test->directory().path() / "home" / "Favorites";
        // The shortcut helper does not create folders, so the one for nested favorites must exist
        // beforehand.
        fs::create_directories(m_favorites / "Sub");
        std::ofstream(m_favorites / "notes.txt") << "no shortcut\n";
        (void)m_test->context().quorvaIni().write("LinkTest", "TotalTimeout", "1");
        (void)m_test->context().quorvaIni().write("LinkTest", "RetryPause", "0");
    }
    void cleanup() {
        test::closeTopLevelWindows();
        m_server.reset();
        m_test.reset();
    }

    void answeringNoOpensNothing() {
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        QVERIFY(gui::ValidateFavoritesWindow::open(m_test->context()) == nullptr);
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].caption, std::string("Import from IE"));
        QCOMPARE(shown[0].text,
                 std::string("This process will provide a list of your Microsoft Internet Explorer "
                             "bookmarks that are no longer valid.  Do you wish to proceed?"));
        QCOMPARE(shown[0].defaultAnswer, shell::MessageAnswer::No);
    }

    void listsTheFailingFavoritesAndWritesNothing() {
        shortcut("Fine.url", "/page");
        // init sets no route for this path, so the server has no page to give.
        shortcut("Sub/Gone.url", "/gone");
        shortcut("Sub/Mentions.url", "/mentions");
        // This one fails by running out of time, after the TotalTimeout of 1 set in init.
        shortcut("Silent.url", "/silent");
        auto* window = openRead();
        // Four shortcuts were written but five rows are listed, so before the check the list holds
        // more than the shortcuts. Afterwards only the three failing ones remain.
        QCOMPARE(rows(window), 5);
        QSignalSpy ended(window, &gui::ValidateFavoritesWindow::checkEnded);
        window->startButton()->click();
        QVERIFY(window->progressWindow() != nullptr);
        QCOMPARE(window->progressWindow()->windowTitle(), u"Processing Records"_s);
        QVERIFY(ended.wait(20000));
        QCOMPARE(window->windowTitle(), u"Invalid URLs"_s);
        QCOMPARE(rows(window), 3);
        QCOMPARE(cell(window, 0, 0), u"Silent.url"_s);
        QCOMPARE(cell(window, 1, 0), u"Sub/Gone.url"_s);
        QCOMPARE(cell(window, 1, 1), QString::fromStdString(m_server->url("/gone")));
        QCOMPARE(cell(window, 2, 0), u"Sub/Mentions.url"_s);
        // The check cannot be started a second time on the reduced list, while the window stays
        // open to show it.
        QVERIFY(!window->startButton()->isEnabled());
        QVERIFY(window->isRunning());
        // A set, because only the paths matter here and not how often or in which order they were
        // requested.
        std::set<std::string> asked;
        for (const auto& request : m_server->requests()) {
            // The check also requests a path of 25 characters that none of the shortcuts name. It
            // is folded into one fixed name so that it can be compared; the longest path of the
            // test, "/mentions", has 9 characters and is not mistaken for it.
            asked.insert(request.path.size() == 25 ? std::string("(missing page)") : request.path);
        }
        QCOMPARE(asked, (std::set<std::string>{"(missing page)", "/gone", "/mentions", "/page", "/silent"}));
        QCOMPARE(locationCount(), 0);
    }

    void favoritesThatAllAnswerEndWithAnEmptyList() {
        shortcut("Fine.url", "/page");
        auto* window = openRead();
        QSignalSpy ended(window, &gui::ValidateFavoritesWindow::checkEnded);
        window->startButton()->click();
        QVERIFY(ended.wait(20000));
        QCOMPARE(window->windowTitle(), u"Invalid URLs"_s);
        QCOMPARE(rows(window), 0);
    }

    void cancelEndsTheCheckAndTheWindowAtOnce() {
        (void)m_test->context().quorvaIni().write("LinkTest", "TotalTimeout", "600");
        shortcut("Silent.url", "/silent");
        auto* window = openRead();
        // Cancelling may delete the window, so the test watches it through a pointer that turns
        // null and accepts either outcome.
        QPointer<gui::ValidateFavoritesWindow> watched = window;
        window->startButton()->click();
        QTRY_VERIFY(!m_server->requests().empty());
        QElapsedTimer clock;
        clock.start();
        window->progressWindow()->findChild<QPushButton*>(u"cancelButton"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull() || !watched->isRunning(), 5000);
        // With TotalTimeout raised to 600 the time limit cannot be what ends the check this early,
        // so it must be the cancel button.
        QVERIFY(clock.elapsed() < 3000);
    }

private:
    void shortcut(const std::string& file, const std::string& path) {
        std::ofstream(m_favorites / file) << "[InternetShortcut]\r\nURL=" << m_server->url(path) << "\r\n";
    }

    gui::ValidateFavoritesWindow* openRead() {
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        auto* window = gui::ValidateFavoritesWindow::open(m_test->context());
        // Reading may be over by the time open() returns. The signal would then not come any more,
        // and the wait would last its full 10 seconds for nothing.
        if (window != nullptr && window->isReading()) {
            QSignalSpy read(window, &gui::FavoritesWindow::favoritesRead);
            read.wait(10000);
        }
        return window;
    }

    static int rows(gui::FavoritesWindow* window) {
        return window->findChild<gui::ListView*>(u"shortcuts"_s)->model()->rowCount();
    }
    static QString cell(gui::FavoritesWindow* window, int row, int column) {
        return window->findChild<gui::ListView*>(u"shortcuts"_s)
            ->model()
            ->index(row, column)
            .data()
            .toString();
    }

    // This fixture keeps no session of its own, so one is opened just for the count.
    int locationCount() {
        store::Session session(m_test->store());
        auto& locations = session.locations();
        store::TableUse use(locations);
        return static_cast<int>(locations.count({}));
    }

    std::optional<test::GuiTestContext> m_test;
    std::optional<test::LoopbackHttpServer> m_server;
    fs::path m_favorites;
};

QTEST_MAIN(TestValidateFavorites)
#include "TestValidateFavorites.moc"
