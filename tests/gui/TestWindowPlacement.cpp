/*
 * Saves window places to a POSITION.INI in a temporary directory and restores them to other
 * windows. Places are stored in dialog units of the window's font, so the tests convert pixels
 * with the same metrics before they compare. The last argument of savePlacement() and
 * restorePlacement() says whether the size belongs to the place. The result of restorePlacement()
 * says whether the window is to open maximised.
 */
#include "gui/shell/WindowPlacement.h"
#include "shell/PositionStore.h"
#include "support/TestDirectory.h"

#include <QWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

#include <optional>

using namespace qv;

class TestWindowPlacement final : public QObject {
    Q_OBJECT
private slots:
    // The store is given a relative name, so the test directory has to be in place first.
    void init() {
        m_directory.emplace();
        m_store.emplace("POSITION.INI");
    }
    void cleanup() {
        m_store.reset();
        m_directory.reset();
    }

    // The place goes to POSITION.INI in dialog units of the window's font, and comes back.
    void savedAndRestoredInDialogUnits() {
        QWidget window;
        window.setGeometry(120, 90, 480, 320);
        window.show();
        // A place is stored just for a window that is shown in its normal state, so the test waits
        // until this one is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A false result is the good one here: the entries are read back right after it.
        QVERIFY(!gui::savePlacement(*m_store, "BrowseQUORVA", &window, true));
        const auto metrics = gui::fontMetricsOf(&window);
        const auto& file = m_store->file();
        QCOMPARE(file.read("BrowseQUORVA", "Maximize"), "No");
        QCOMPARE(file.read("BrowseQUORVA", "XPos"),
                 std::to_string(shell::pixelsToDialogX(window.x(), metrics)));
        QCOMPARE(file.read("BrowseQUORVA", "Height"),
                 std::to_string(shell::pixelsToDialogY(window.height(), metrics)));

        QWidget again;
        QVERIFY(!gui::restorePlacement(*m_store, "BrowseQUORVA", &again, true));
        // Each value comes back as exactly what its own unit makes of it.
        const auto roundTripX = [&](int pixels) {
            return shell::dialogToPixelsX(shell::pixelsToDialogX(pixels, metrics), metrics);
        };
        const auto roundTripY = [&](int pixels) {
            return shell::dialogToPixelsY(shell::pixelsToDialogY(pixels, metrics), metrics);
        };
        QCOMPARE(again.x(), roundTripX(window.x()));
        QCOMPARE(again.y(), roundTripY(window.y()));
        QCOMPARE(again.width(), roundTripX(window.width()));
        QCOMPARE(again.height(), roundTripY(window.height()));
    }

    // A place stored on a larger screen, or on a monitor that is gone, comes back whole on this one.
    void placeOffTheScreenComesBackOnIt() {
        QWidget window;
        const QRect screen = gui::availableArea(&window);
        // Far to the left, far below and much too wide at once, so position and width both have to
        // be corrected. The numbers are dialog units, not pixels.
        QVERIFY(!m_store->file().write("Main", {{"Maximize", "No"},
                                                {"XPos", "-4000"},
                                                {"YPos", "9000"},
                                                {"Width", "20000"},
                                                {"Height", "200"}}));
        gui::restorePlacement(*m_store, "Main", &window, true);
        QVERIFY2(
            screen.contains(window.geometry()),
            qPrintable(
                u"%1,%2 %3x%4"_s.arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
        // Too wide for the screen: as wide as it, frame included, and no narrower.
        QVERIFY(window.width() <= screen.width() && window.width() > screen.width() - 40);
    }

    void fixedSizeWindowKeepsItsSize() {
        QWidget window;
        window.setGeometry(50, 60, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With false as the last argument no size is written, so the Width entry stays empty.
        QVERIFY(!gui::savePlacement(*m_store, "GetPassword", &window, false));
        QCOMPARE(m_store->file().read("GetPassword", "Width"), "");
        QWidget again;
        // A size unlike the 300 x 200 of the saved window, so a restored size would show at once.
        again.resize(111, 77);
        gui::restorePlacement(*m_store, "GetPassword", &again, false);
        QCOMPARE(again.size(), QSize(111, 77));
    }

    // A window that is not in its normal state leaves the last normal place stored.
    void nothingStoredOutOfNormalState_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("maximised") << QStringLiteral("maximised");
        QTest::newRow("minimised") << QStringLiteral("minimised");
        QTest::newRow("hidden") << QStringLiteral("hidden");
    }
    void nothingStoredOutOfNormalState() {
        QFETCH(QString, state);
        // The stored place has no Width and differs from the window's 300, 300. Any write, even a
        // partial one, would show in the three values read at the end.
        QVERIFY(!m_store->file().write("Main", {{"Maximize", "No"}, {"XPos", "7"}, {"YPos", "8"}}));
        QWidget window;
        window.setGeometry(300, 300, 400, 300);
        // The hidden row matches neither branch, so its window is not shown at all.
        if (state == QStringLiteral("maximised")) {
            window.showMaximized();
        } else if (state == QStringLiteral("minimised")) {
            window.showMinimized();
        }
        QVERIFY(!gui::savePlacement(*m_store, "Main", &window, true));
        QCOMPARE(m_store->file().read("Main", "XPos"), "7");
        QCOMPARE(m_store->file().read("Main", "YPos"), "8");
        QCOMPARE(m_store->file().read("Main", "Width"), "");
    }

    void maximisedWindowOpensMaximised() {
        // A position is stored as well, yet the answer is still to open maximised. The second
        // window has no stored section and gets false, so a window without a history opens
        // normally.
        QVERIFY(!m_store->file().write("Main", {{"Maximize", "Yes"}, {"XPos", "10"}, {"YPos", "10"}}));
        QWidget window;
        QVERIFY(gui::restorePlacement(*m_store, "Main", &window, true));
        QWidget other;
        QVERIFY(!gui::restorePlacement(*m_store, "Unknown", &other, true));
    }

private:
    std::optional<test::TestDirectory> m_directory;
    std::optional<shell::PositionStore> m_store;
};

QTEST_MAIN(TestWindowPlacement)
#include "TestWindowPlacement.moc"
