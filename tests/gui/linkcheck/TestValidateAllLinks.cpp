/*
 * Checks the run that tests the stored locations against a loopback web server and writes each
 * result into its record. A test adds locations that point to routes of the server, queues the
 * answers to the coming messages in the order they will be asked, and opens the window. The
 * finished signal of the progress window or the number of messages shown tells when the run is
 * over. The results are then read from the table through stored(). Queued answers come first in
 * each test because the first question is asked inside open() itself.
 */
#include "gui/linkcheck/ValidateAllLinksWindow.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/shell/ColumnChooser.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"
#include "support/LoopbackHttpServer.h"
#include "support/MdiHost.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

class TestValidateAllLinks final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // A proxy set in the environment could draw the requests away from the loopback server.
        unsetenv("http_proxy");
        m_test.emplace();
        m_server.emplace();
        m_server->route("/page", {.body = "<html>fine</html>"});
        m_server->route("/gone", {.status = 404});
        // This route keeps a request waiting, which the cancel test needs for a run that is
        // blocked in the middle of a test.
        m_server->route("/silent", {.neverAnswer = true});
        m_session.emplace(m_test->store());
        test::addCategory(*m_session, "Sites");
    }
    void cleanup() {
        test::closeTopLevelWindows();
        // Released in the reverse order of init, so the session ends before the store it was
        // opened on.
        m_session.reset();
        m_server.reset();
        m_test.reset();
    }

    void answeringNoOpensNothing() {
        test::addLocation(*m_session, m_server->url("/page"), "Page", "Sites");
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        QVERIFY(gui::ValidateAllLinksWindow::open(m_test->context()) == nullptr);
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].caption, std::string("Validate All Links"));
        QCOMPARE(shown[0].defaultAnswer, shell::MessageAnswer::No);
        // No date was stored, so the refused run did not touch the record.
        QCOMPARE(stored(m_server->url("/page")).LastValidated, 0);
    }

    void storesEachResultBehindTheProgressWindow() {
        test::addLocation(*m_session, m_server->url("/page"), "Page", "Sites");
        test::addLocation(*m_session, m_server->url("/gone"), "Gone", "Sites");
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        // Set up before the run starts, so that no refresh request is missed.
        QSignalSpy refreshed(&m_test->context().refreshNotice(), &gui::RefreshNotice::refreshRequested);
        QPointer<gui::ProcessWindow> window = gui::ValidateAllLinksWindow::open(m_test->context());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u"Processing Records"_s);
        QSignalSpy finished(window.data(), &gui::ProcessWindow::finished);
        QVERIFY(finished.wait(20000));
        // The record holds 1 for a location that passed and 2 for one that failed; 0 means it has
        // no result, as the cancel test shows.
        QCOMPARE(stored(m_server->url("/page")).Validated, 1);
        QCOMPARE(stored(m_server->url("/gone")).Validated, 2);
        QCOMPARE(stored(m_server->url("/gone")).LastValidated, m_test->clock().today());
        // The first message is the question at the start, the second the summary. The summary may
        // come after the finished signal, so it is waited for.
        QTRY_COMPARE(m_test->messages().shown().size(), std::size_t{2});
        QCOMPARE(m_test->messages().shown()[1].caption, "Validate All Links");
        QCOMPARE(m_test->messages().shown()[1].text, "2 tested: 1 passed, 1 failed, 0 moved");
        QTRY_VERIFY(!refreshed.isEmpty());
    }

    // A limit that is not a number keeps its default, and the first run of the program says so.
    void unreadableLimitIsToldOnce() {
        QVERIFY(!m_test->context().quorvaIni().write("LinkTest", "TotalTimeout", "abc"));
        test::addLocation(*m_session, m_server->url("/page"), "Page", "Sites");
        for (int run = 0; run < 2; ++run) {
            m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
            QPointer<gui::ProcessWindow> window = gui::ValidateAllLinksWindow::open(m_test->context());
            QVERIFY(window);
            QSignalSpy finished(window.data(), &gui::ProcessWindow::finished);
            QVERIFY(finished.wait(20000));
            // Waits for the summary so that the messages of two runs do not mix. The summary of
            // the first run cannot satisfy the second wait, because by then the question of the
            // second run is the last message.
            QTRY_VERIFY(m_test->messages().shown().back().text.find(" tested: ") != std::string::npos);
        }
        auto captions = m_test->messages().captions();
        // The captions cover both runs, so a count of 1 means that the second run stayed silent
        // about the setting.
        QCOMPARE(std::count(captions.begin(), captions.end(), "Link Test Settings"), 1);
        QCOMPARE(stored(m_server->url("/page")).Validated, 1);
    }

    // The moved location takes its new address when the user agrees; "Show Failed" opens the browse
    // on the failed one, with the reason.
    void movedAndFailedLocationsAtTheEnd() {
        test::MdiHost host;
        // The browse opened by "Show Failed" needs a host to appear in. This one is local to the
        // test, so it is taken out of the context again before it is destroyed.
        m_test->context().setHost(&host);
        gui::registerLocationsProcedures(m_test->context());
        m_server->route("/new", {.body = "<html>new place</html>"});
        // The target is given without a server name; the stored address must still be the complete
        // one, which the lookup of "/new" below relies on.
        m_server->route("/old", {.status = 301, .location = "/new"});
        test::addLocation(*m_session, m_server->url("/page"), "Page", "Sites");
        test::addLocation(*m_session, m_server->url("/gone"), "Gone", "Sites");
        test::addLocation(*m_session, m_server->url("/old"), "Old", "Sites");
        // One answer for each message in turn: start the run, take over the new address,
        // acknowledge that, and show the failed location.
        for (const auto answer : {shell::MessageAnswer::Yes, shell::MessageAnswer::Yes,
                                  shell::MessageAnswer::Ok, shell::MessageAnswer::Yes}) {
            m_test->messages().queueAnswer(answer);
        }
        QPointer<gui::ProcessWindow> window = gui::ValidateAllLinksWindow::open(m_test->context());
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(m_test->messages().shown().size(), std::size_t{4}, 20000);
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown[1].text, "1 location moved. Use its new address now?");
        QCOMPARE(shown[1].defaultAnswer, shell::MessageAnswer::No);
        QCOMPARE(shown[2].text, "1 location now uses its new address.");
        // A moved location also counts as passed: /page and /old give 2 passed, /gone gives 1
        // failed, together 3. The 1 moved is not added to that sum.
        QCOMPARE(shown[3].text, "3 tested: 2 passed, 1 failed, 1 moved");
        QCOMPARE(shown[3].buttons, shell::MessageButtons::YesNo);
        QCOMPARE(shown[3].labels.front().second, "&Show Failed");
        // The old description under the new address shows that the existing record was changed,
        // and its note of the move is cleared once it has been used.
        QCOMPARE(stored(m_server->url("/new")).Description.str(), "Old");
        QCOMPARE(stored(m_server->url("/new")).MovedTo.str(), "");
        QCOMPARE(stored(m_server->url("/gone")).LastError.str(), "404 Not Found");

        auto* browse = host.window<gui::LocationsBrowse>();
        QVERIFY(browse != nullptr);
        QCOMPARE(browse->queryText(), "URL:Validated = 2");
        QCOMPARE(browse->model()->rowCount(), 1);
        QVERIFY(browse->columnChooser()->isShown(u"Last Error"_s));
        // The reason is the last column of the model but is shown at position 3. Model index and
        // visual index differ here, so data is read by the first and placement by the second.
        const int reason = browse->model()->columnCount() - 1;
        QCOMPARE(browse->model()->headerData(reason, Qt::Horizontal, Qt::DisplayRole).toString(),
                 u"Last Error"_s);
        QCOMPARE(browse->model()->index(0, reason).data().toString().trimmed(), u"404 Not Found"_s);
        QCOMPARE(browse->list()->horizontalHeader()->visualIndex(reason), 3); // beside the address
        // The windows close while the host is still set and alive.
        for (auto* child : host.area().subWindowList()) {
            child->close();
        }
        m_test->context().setHost(nullptr);
    }

    void cancelEndsABlockedTestAtOnce() {
        test::addLocation(*m_session, m_server->url("/silent"), "Silent", "Sites");
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        QPointer<gui::ProcessWindow> window = gui::ValidateAllLinksWindow::open(m_test->context());
        QVERIFY(window);
        QSignalSpy finished(window.data(), &gui::ProcessWindow::finished);
        // Cancelling is only meaningful once the server has the request; before that the run might
        // not have reached the blocked test.
        QTRY_VERIFY(!m_server->requests().empty());
        QElapsedTimer clock;
        clock.start();
        window->findChild<QPushButton*>(u"cancelButton"_s)->click();
        QVERIFY(finished.wait(5000));
        QVERIFY(clock.elapsed() < 3000);
        // The first argument of the signal is true for a run that was cancelled.
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(stored(m_server->url("/silent")).Validated, 0);
    }

private:
    // Looks the location up by its complete address and reads the table anew at each call, so a
    // test sees what the run has written so far.
    store::LocationsRecord stored(const std::string& location) {
        auto& locations = m_session->locations();
        store::TableUse use(locations);
        store::LocationsRecord key;
        key.Location = location;
        store::LocationsRecord record;
        (void)locations.fetch(store::LocationsKeys::K_Location, key, record);
        return record;
    }

    std::optional<test::GuiTestContext> m_test;
    std::optional<test::LoopbackHttpServer> m_server;
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestValidateAllLinks)
#include "TestValidateAllLinks.moc"
