/*
 * Shows the splash in the main frame and checks what follows it. init() registers a counter under
 * the name BrowseQUORVA in place of the real list window, so m_browses tells how often the list
 * would have opened. The splash exists after the frame's initialise(), which the tests therefore
 * call first. The list is started through the event loop, so the tests let events run before they
 * trust the count.
 */
#include "gui/shell/Main.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/Splash.h"
#include "gui/shell/WindowPlacement.h"
#include "support/GuiTestContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

class TestSplash final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        m_browses = 0;
        m_test->context().procedures().add("BrowseQUORVA", [this](gui::ProgramContext&) { ++m_browses; });
        m_frame = std::make_unique<gui::Main>(m_test->context(),
                                              [](gui::ProgramContext&) { return std::string(); });
    }
    // The frame goes first because it was built on the context that m_test owns.
    void cleanup() {
        m_frame.reset();
        m_test.reset();
    }

    void showsTheVersionWithoutATitle() {
        QVERIFY(m_frame->initialise());
        auto* splash = m_frame->splash();
        QVERIFY(splash != nullptr && splash->isVisible());
        QCOMPARE(splash->findChild<QLabel*>(u"version"_s)->text(), u"Version 2.0"_s);
        QVERIFY(splash->frameWindow()->windowFlags().testFlag(Qt::FramelessWindowHint));
        // The expected size is worked out from dialog units with the splash's own font, so the
        // test holds whatever font the platform picks.
        const auto metrics = gui::fontMetricsOf(splash);
        QCOMPARE(splash->width(), shell::dialogToPixelsX(gui::Splash::widthUnits, metrics));
        QCOMPARE(splash->height(), shell::dialogToPixelsY(gui::Splash::heightUnits, metrics));
    }

    // However the splash goes, the locations list opens after it.
    void closesAndTheBrowseFollows_data() {
        // The value selects the branch in the test. One that matches no branch there is treated as
        // the menu choice, so a new row needs a branch of its own.
        QTest::addColumn<QString>("how");
        QTest::newRow("timer") << u"timer"_s;
        QTest::newRow("left click") << u"left"_s;
        QTest::newRow("double click") << u"double"_s;
        QTest::newRow("right click") << u"right"_s;
        QTest::newRow("focus lost") << u"focus"_s;
        QTest::newRow("menu choice") << u"menu"_s;
    }
    void closesAndTheBrowseFollows() {
        QFETCH(QString, how);
        QVERIFY(m_frame->initialise());
        // Without an active window no widget gets the focus, and the "focus lost" row needs a
        // splash that had it.
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        // The splash may be deleted once it closes. The guarded pointer then turns null, and the
        // checks below take null and "not running" as the same result.
        QPointer<gui::Splash> splash = m_frame->splash();
        QTRY_VERIFY(splash->hasFocus());
        if (how == u"timer"_s) {
            splash->setDisplayTime(20);
            splash->start();
            // The timer needs the event loop to fire, hence the retry. In the other rows the
            // splash must be closed by the time the input call returns, because the check after
            // the branches does not wait.
            QTRY_VERIFY(splash.isNull() || !splash->isRunning());
        } else if (how == u"left"_s) {
            QTest::mouseClick(splash, Qt::LeftButton);
        } else if (how == u"double"_s) {
            QTest::mouseDClick(splash, Qt::LeftButton);
        } else if (how == u"right"_s) {
            QTest::mouseClick(splash, Qt::RightButton);
        } else if (how == u"focus"_s) {
            auto* other = new QLineEdit;
            // addSubWindow() hands the line edit to the MDI area, so it needs no delete here.
            m_frame->mdiArea()->addSubWindow(other)->show();
            other->setFocus();
        } else {
            m_frame->actionFor(u"About"_s)->trigger();
            QVERIFY(splash.isNull() || !splash->isRunning());
            // The splash is already gone while the list has not started yet: the start waits for
            // the event loop, and so the menu command is carried out before it.
            QCOMPARE(m_browses, 0);
        }
        QVERIFY(splash.isNull() || !splash->isRunning());
        QTRY_COMPARE(m_browses, 1);
        QVERIFY(m_frame->splash() == nullptr);
    }

    // Until the locations list is there, its start says so.
    void browseStartWithoutTheBrowse() {
        // An empty registry drops the counter that init() added, so the frame finds nothing under
        // that name and reports it in a message.
        m_test->context().procedures() = gui::ProcedureRegistry();
        QVERIFY(m_frame->initialise());
        m_frame->closeSplash();
        QTRY_COMPARE(m_test->messages().shown().size(), std::size_t(1));
        QCOMPARE(m_test->messages().shown()[0].text, "The Procedure BrowseQUORVA has not been defined.");
    }

    // Closing the frame while the splash shows opens nothing after it.
    void frameClosingOpensNoBrowse() {
        QVERIFY(m_frame->initialise());
        m_frame->close();
        // Two rounds, so that a start posted while the first one handles events would still get
        // its turn before the count is read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(m_browses, 0);
    }

private:
    std::optional<test::GuiTestContext> m_test;
    std::unique_ptr<gui::Main> m_frame;
    int m_browses = 0;
};

QTEST_MAIN(TestSplash)
#include "TestSplash.moc"
