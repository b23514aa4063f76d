/*
 * Drives the clipboard monitor through the application's real clipboard and checks the question it
 * asks at opening, the locations it stores and the text of its status label. A test opens the
 * window by its procedure name, puts text, HTML or an image on the clipboard, and waits for the
 * scan by polling or by counting the scanned signal. The results are read back from the table as
 * joined strings, not from the window. The clipboard is shared by the whole process, so init
 * empties it first: text left there by one test would make the next window open with its question.
 */
#include "gui/import/ImportProcedures.h"
#include "gui/import/MonitorClipboard.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/shell/ProgramContext.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

class TestMonitorClipboard final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QGuiApplication::clipboard()->clear();
        m_test.emplace();
        gui::registerImportProcedures(m_test->context().procedures());
        m_session.emplace(m_test->store());
    }
    void cleanup() {
        // The pointer is already null when a test closed the window itself, as the Exit test does.
        if (m_monitor) {
            m_monitor->closeWindow();
            // The window is deleted some time after it closes. Waiting here runs the event loop
            // until then, so that the window does not outlive the context it works on.
            QTRY_VERIFY(m_monitor.isNull());
        }
        test::closeTopLevelWindows();
        // The session was opened on the store of the test context, so it has to go first.
        m_session.reset();
        m_test.reset();
    }

    void asksAboutTextAlreadyOnTheClipboard_data() {
        QTest::addColumn<bool>("ignore");
        QTest::newRow("scanned") << false;
        QTest::newRow("ignored") << true;
    }
    void asksAboutTextAlreadyOnTheClipboard() {
        QFETCH(bool, ignore);
        QGuiApplication::clipboard()->setText(u"https://waiting.example/ was there first"_s);
        // The question comes up while the window opens, so its answer must be queued before
        // open(). Yes leaves the waiting text alone, No has it scanned.
        m_test->messages().queueAnswer(ignore ? shell::MessageAnswer::Yes : shell::MessageAnswer::No);
        open();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].caption, "Clipboard Contains Data");
        QCOMPARE(shown[0].text, "Ignore current clipboard contents?");
        QCOMPARE(shown[0].icon, shell::MessageIcon::Exclamation);
        QCOMPARE(shown[0].buttons, shell::MessageButtons::YesNo);
        QCOMPARE(shown[0].defaultAnswer, shell::MessageAnswer::No);
        // The default answer and Escape lead to different results: the default No scans the text,
        // Escape counts as Yes and skips it.
        QCOMPARE(shown[0].escapeAnswer, std::optional(shell::MessageAnswer::Yes));
        if (ignore) {
            QVERIFY(!m_monitor->isScanning());
        } else {
            // The words behind an address become its description, and "Clipboard" is the category
            // of an address without a heading.
            QTRY_COMPARE(locations(), QStringList{u"https://waiting.example/|was there first|Clipboard"_s});
        }
        // The clipboard's signal does not pick the same text up again.
        QTRY_VERIFY(!m_monitor->isScanning());
        QGuiApplication::clipboard()->setText(u"https://waiting.example/ was there first"_s);
        QVERIFY(!m_monitor->isScanning());
        // A text the user chose to ignore counts as seen: copied again it is still not scanned, so
        // the count stays 0. In the other row it stays 1 and does not grow to 2.
        QCOMPARE(locations().size(), ignore ? 0 : 1);
    }

    // A copy from a browser page: the HTML form carries the addresses, the plain one only the words.
    void readsTheHtmlOfACopiedPage() {
        open();
        QSignalSpy scanned(m_monitor.data(), &gui::MonitorClipboard::scanned);
        // The clipboard takes ownership of the mime data, so the test does not delete it.
        auto* copied = new QMimeData;
        copied->setHtml(u"<meta charset=\"utf-8\"><a href=\"https://page.example/\">From the page</a>"_s);
        copied->setText(u"From the page"_s);
        QGuiApplication::clipboard()->setMimeData(copied);
        QTRY_COMPARE(scanned.size(), 1);
        // The plain form holds no address, so this row can only come from the HTML form.
        QCOMPARE(locations(), QStringList{u"https://page.example/|From the page|Clipboard"_s});
        QGuiApplication::clipboard()->setText(u"plain https://text.example/ only"_s);
        QTRY_COMPARE(scanned.size(), 2);
        QCOMPARE(locations().size(), 2);
    }

    void addsTheLinksOfEveryNewText() {
        // An open list shows what the monitor adds, and counts it.
        auto* browse = new gui::LocationsBrowse(m_test->context());
        QVERIFY(browse->start());
        open();
        QVERIFY(m_test->messages().shown().empty());
        QSignalSpy scanned(m_monitor.data(), &gui::MonitorClipboard::scanned);
        auto* clipboard = QGuiApplication::clipboard();
        // This is markup inside plain text. The link to "#top" leads nowhere outside its page and
        // is not added, so two of the three links count, and the status names the last one.
        clipboard->setText(u"<h3>Tools</h3><a href=\"http://one.example/\">One</a>\n"
                           "<a href=\"#top\">top</a> <a href=\"http://two.example/\">Two</a>"_s);
        QTRY_COMPARE(scanned.size(), 1);
        QCOMPARE(m_monitor->statusLabel()->text(), u"Added 2:  http://two.example/"_s);
        QTRY_COMPARE(browse->statusText(), u"2 locations"_s);
        // Neither an image nor an empty clipboard is text; the same text again is not scanned again.
        clipboard->setImage(QImage(4, 4, QImage::Format_RGB32));
        clipboard->clear();
        clipboard->setText(u"<h3>Tools</h3><a href=\"http://one.example/\">One</a>\n"
                           "<a href=\"#top\">top</a> <a href=\"http://two.example/\">Two</a>"_s);
        clipboard->setText(u"http://TWO.example/ differs in case only, www.three.example"_s);
        // Exactly 2 also shows that the image, the cleared clipboard and the repeated text caused
        // no scan of their own.
        QTRY_COMPARE(scanned.size(), 2);
        QCOMPARE(scanned.at(1).at(0).toLongLong(), 3);
        QCOMPARE(m_monitor->statusLabel()->text(), u"Added 3:  http://www.three.example"_s);
        QCOMPARE(locations(),
                 (QStringList{u"http://one.example/|One|Tools"_s, u"http://two.example/|Two|Clipboard"_s,
                              u"http://www.three.example|Added from clipboard Dec 18,2026 5:30PM "
                              "http://www.three.example|Clipboard"_s}));
        // The monitor only reads.
        QCOMPARE(clipboard->text(), u"http://TWO.example/ differs in case only, www.three.example"_s);
    }

    void longTextIsScannedToItsFirstMegabyte() {
        open();
        QSignalSpy scanned(m_monitor.data(), &gui::MonitorClipboard::scanned);
        QString text = u"https://first.example/ heads the text\n"_s;
        // The filler is 50 MB long, which puts the second address far behind the part that is
        // scanned. It starts on a new line, so it does not become part of the first description.
        text += QString(50 * 1024 * 1024, u'x');
        text += u" https://last.example/"_s;
        QGuiApplication::clipboard()->setText(text);
        QTRY_COMPARE(scanned.size(), 1);
        QCOMPARE(locations(), QStringList{u"https://first.example/|heads the text|Clipboard"_s});
        QCOMPARE(m_monitor->statusLabel()->text(),
                 u"Added 1:  https://first.example/\nOnly the first 1 MB of the copied text was scanned."_s);
    }

    void exitClosesAndKeepsThePlace() {
        open();
        m_monitor->frameWindow()->move(40, 30);
        auto* exit = m_monitor->findChild<QPushButton*>(u"exitButton"_s);
        QCOMPARE(exit->text(), u"E&xit"_s);
        exit->click();
        QTRY_VERIFY(m_monitor.isNull());
        // Read after the window is gone, so the position must have reached the file by the time
        // the window is deleted.
        QVERIFY(!m_test->positions().file().read("MonitorClipboard", "XPos").empty());
    }

private:
    void open() {
        m_test->context().openProcedure("MonitorClipboard");
        // The procedure is started by name, so the window it created has to be looked for among
        // the top-level widgets.
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* monitor = qobject_cast<gui::MonitorClipboard*>(widget)) {
                m_monitor = monitor;
            }
        }
        QVERIFY(m_monitor);
        QCOMPARE(m_monitor->windowTitle(), u"Monitor Clipboard"_s);
    }

    // location|description|category of the stored locations, in location order.
    QStringList locations() {
        QStringList rows;
        auto& table = m_session->locations();
        store::TableUse use(table);
        // Reading by the location key gives a fixed order, so tests can compare whole lists
        // whatever order the links were added in.
        auto cursor = table.read({.key = store::LocationsKeys::K_Location});
        store::LocationsRecord record;
        while (cursor.next(record)) {
            rows << QString::fromStdString(record.Location.str() + "|" + record.Description.str() + "|" +
                                           record.Category.str());
        }
        return rows;
    }

    std::optional<test::GuiTestContext> m_test;
    std::optional<store::Session> m_session;
    // Becomes null by itself when the window is deleted, which is how the tests see that it has
    // really gone.
    QPointer<gui::MonitorClipboard> m_monitor;
};

QTEST_MAIN(TestMonitorClipboard)
#include "TestMonitorClipboard.moc"
