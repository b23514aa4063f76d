/*
 * Opens the About window under two short date formats and checks its texts, its frame buttons, its
 * help page and that closing destroys it. Each row gets a fresh GuiTestContext, and the date
 * format is set before the window is built from it.
 */
#include "gui/shell/About.h"
#include "gui/shell/HelpViewer.h"
#include "shell/Dates.h"
#include "support/GuiTestContext.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

class TestAbout final : public QObject {
    Q_OBJECT
private slots:
    void init() { m_test.emplace(); }
    // The format override lies outside m_test, so it is cleared separately; otherwise it would
    // carry over to the next row.
    void cleanup() {
        shell::overrideShortDateFormat({});
        m_test.reset();
    }

    // Both rows show the same day, 2 August 1999, so only the format can account for the
    // difference.
    void showsVersionBuildAndDate_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("date");
        QTest::newRow("month first") << u"%m/%d/%Y"_s << u"08/02/1999"_s;
        QTest::newRow("day first") << u"%d.%m.%y"_s << u"02.08.99"_s;
    }
    void showsVersionBuildAndDate() {
        QFETCH(QString, format);
        QFETCH(QString, date);
        shell::overrideShortDateFormat(format.toStdString());
        // The window deletes itself after closing; the QPointer then turns null, which the test
        // waits for below.
        QPointer<gui::About> about = new gui::About(m_test->context());
        QVERIFY(about->start());
        QCOMPARE(about->windowTitle(), u"About"_s);
        QCOMPARE(about->findChild<QLabel*>(u"version"_s)->text(), u"Version 2.0"_s);
        QCOMPARE(about->findChild<QLabel*>(u"build"_s)->text(), u"Build 22"_s);
        QCOMPARE(about->findChild<QLabel*>(u"buildDate"_s)->text(), date);
        QCOMPARE(about->findChild<QLabel*>(u"storeLibrary"_s)->text(),
                 u"Store library: SQLCipher 4.5.5 community, SQLite 3.42.0"_s);
        const auto flags = about->frameWindow()->windowFlags();
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) &&
                !flags.testFlag(Qt::WindowMaximizeButtonHint));
        about->findChild<QPushButton*>(u"helpButton"_s)->click();
        QCOMPARE(m_test->context().help().currentPage(), u"contents"_s);
        QCOMPARE(about->findChild<QPushButton*>(u"closeButton"_s)->text(), u"Cl&ose"_s);
        about->findChild<QPushButton*>(u"closeButton"_s)->click();
        // Deletion may need the event loop, so this polls instead of checking once.
        QTRY_VERIFY(about.isNull());
        // About does not remember its place.
        QCOMPARE(m_test->positions().file().read("About", "XPos"), "");
    }

private:
    std::optional<test::GuiTestContext> m_test;
};

QTEST_MAIN(TestAbout)
#include "TestAbout.moc"
