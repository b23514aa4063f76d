/*
 * Runs each printed report through its menu procedure and checks the preview window, its pages,
 * and the PDF and print output made from it. Each test fills the store through the session, opens
 * a procedure by name, and then finds the resulting window in the multi-document area by its type.
 * Reports are built on a worker and shown later, so the tests wait for windows and signals instead
 * of expecting them at once. Static hooks on the windows stand in for the file dialog, the print
 * dialog and the moment at which the worker ends.
 */
#include "ReportsTestContext.h"
#include "gui/reports/ReportPreview.h"
#include "gui/shell/ProcessWindow.h"
#include "store/Table.h"

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// The first lines of the page's texts, top to bottom.
QStringList pageTexts(const reports::PrintedPage& page) {
    // Texts without lines are skipped, since front() on an empty list is undefined; a wrapped text
    // gives its first line only.
    QStringList texts;
    for (const auto& text : page.texts) {
        if (!text.lines.empty()) {
            texts.push_back(QString::fromStdString(text.lines.front()));
        }
    }
    return texts;
}

// Counts the page objects in the file's raw bytes. The character after "/Page" is part of the
// pattern, so that the page tree's "/Type /Pages" is not counted. A file that can't be opened
// gives -1, which no real count equals.
int pdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray pdf = file.readAll();
    return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "));
}

} // namespace

class TestFixedReports final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts with an empty store and no windows.
    void init() { m_reports.emplace(); }
    void cleanup() {
        // The hooks are static and outlive a test, and one of them captures a test's locals by
        // reference. Qt Test runs cleanup() after a failed check too, so they are dropped here in
        // any case.
        gui::ReportPreview::setFileChooser(nullptr);
        gui::ReportPreview::setPrintSetup(nullptr);
        m_reports.reset();
    }

    // With 40 locations each URL report takes three pages, while the three categories Cat0 to Cat2
    // fit on one. "first" is a text that must be somewhere on the first page, not necessarily in
    // its first row.
    void everyReportOpensItsPreview_data() {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("first");
        QTest::newRow("description") << u"PrintURL:K_Description"_s << u"URLs by Description"_s << 3
                                     << u"Site 0000"_s;
        QTest::newRow("location") << u"PrintURL:K_Location"_s << u"URLs by Location"_s << 3
                                  << u"https://site0.example/"_s;
        QTest::newRow("category") << u"PrintURL:K_Category"_s << u"URLs by Category"_s << 3
                                  << u"https://site0.example/"_s;
        // Ratings are N mod 10, so site 19 has a 9. In rising order the four sites rated 9 would
        // end the list of 40; finding one on page one shows that high ratings come first.
        QTest::newRow("rating") << u"PrintURL:K_Rating"_s << u"URLs by Rating"_s << 3
                                << u"https://site19.example/"_s;
        QTest::newRow("keyword") << u"PrintURL:K_Keyword"_s << u"URLs by Keyword"_s << 3
                                 << u"https://site0.example/"_s;
        QTest::newRow("categories") << u"PrintCAT:K_Category"_s << u"Categories"_s << 1 << u"Cat0"_s;
    }
    // Each menu entry's procedure reads its table behind "Report Progress..." and shows the preview;
    // both keep their place under the procedure's name.
    void everyReportOpensItsPreview() {
        QFETCH(QString, procedure);
        QFETCH(QString, title);
        QFETCH(int, pages);
        QFETCH(QString, first);
        test::addLocations(m_reports->session, 40);
        m_reports->test.context().openProcedure(procedure.toStdString());
        // Looked up without a QTRY, so the progress window has to be there as soon as
        // openProcedure() returns.
        auto* progress = m_reports->host.window<gui::ProcessWindow>();
        QVERIFY(progress != nullptr);
        QCOMPARE(progress->windowTitle(), u"Report Progress..."_s);
        QCOMPARE(QString::fromStdString(progress->procedure()), procedure);
        QTRY_VERIFY(m_reports->host.window<gui::ReportPreview>() != nullptr);
        auto* preview = m_reports->host.window<gui::ReportPreview>();
        QCOMPARE(preview->windowTitle(), u"Print Preview - "_s + title);
        QCOMPARE(static_cast<int>(preview->pageCount()), pages);
        const auto texts = pageTexts(preview->shownPage());
        // Title and page number frame the page: they must be its first and last texts, with the
        // rows between them.
        QCOMPARE(texts.front(), title);
        QVERIFY2(texts.contains(first), qPrintable(texts.join(u'|')));
        QCOMPARE(texts.back(), u"Page    1"_s);
        QVERIFY(m_reports->test.messages().shown().empty());
        preview->closeWindow();
        QTRY_VERIFY(m_reports->host.window<gui::ReportPreview>() == nullptr);
        // Read only after the preview has gone, under the procedure's name and not the window's
        // title.
        const auto stored = m_reports->test.positions().restore(procedure.toStdString());
        QVERIFY(stored && stored->width);
    }

    // The worker is held when it has read the last record, before the window hears of it: a Cancel
    // pressed then shows nothing; without it the preview opens.
    void cancelStopsAndShowsNothing_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("ran to its end") << false;
    }
    void cancelStopsAndShowsNothing() {
        QFETCH(bool, cancel);
        test::addLocations(m_reports->session, 40);
        QSemaphore atTheEnd;
        QSemaphore released;
        // The hook runs on the worker: it reports that the end is reached, then blocks until the
        // test lets it go on.
        gui::ProcessWindow::setWorkEndHook([&] {
            atTheEnd.release();
            released.acquire();
        });
        m_reports->test.context().openProcedure("PrintURL:K_Category");
        // Cleared at once so that no later window gets it. The wait on atTheEnd can then succeed
        // only if this window took the hook while it opened.
        gui::ProcessWindow::setWorkEndHook(nullptr);
        auto* progress = m_reports->host.window<gui::ProcessWindow>();
        // Made while the worker can't get past the hook, so the signal can't be missed.
        QSignalSpy finished(progress, &gui::ProcessWindow::finished);
        QVERIFY(atTheEnd.tryAcquire(1, 10000));
        if (cancel) {
            progress->findChild<QPushButton*>(u"cancelButton"_s)->click();
        }
        // Released only after the click, which makes the order certain: all records read, then
        // Cancel, then the worker's end.
        released.release();
        QVERIFY(finished.wait(10000));
        // The signal's first argument is true for a cancelled run.
        QCOMPARE(finished.first().first().toBool(), cancel);
        // Gives a preview that is still queued the chance to open; without this the cancelled case
        // could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(m_reports->host.window<gui::ReportPreview>() != nullptr, !cancel);
        QVERIFY(m_reports->test.messages().shown().empty());
    }

    void emptyTableIsOnePageAndSaysSo() {
        m_reports->test.context().openProcedure("PrintURL:K_Rating");
        QTRY_VERIFY(m_reports->host.window<gui::ReportPreview>() != nullptr);
        auto* preview = m_reports->host.window<gui::ReportPreview>();
        QCOMPARE(preview->windowTitle(), u"Print Preview - URLs by Rating (no records)"_s);
        QCOMPARE(preview->pageCount(), 1u);
        // The whole list is compared, so one title, five column heads and the page number are
        // proved to be all there is. The "(no records)" stands in the window title only.
        QCOMPARE(pageTexts(preview->shownPage()),
                 (QStringList{u"URLs by Rating"_s, u"Location"_s, u"Category"_s, u"Rating"_s,
                              u"Description"_s, u"Keyword"_s, u"Page    1"_s}));
    }

    // Pages by button and key, the zoom, and the PDF written through a file renamed into place.
    void previewPagesZoomsAndSavesAsPdf() {
        test::addLocations(m_reports->session, 40);
        m_reports->test.context().openProcedure("PrintURL:K_Location");
        QTRY_VERIFY(m_reports->host.window<gui::ReportPreview>() != nullptr);
        auto* preview = m_reports->host.window<gui::ReportPreview>();
        preview->findChild<QPushButton*>(u"nextButton"_s)->click();
        QCOMPARE(preview->currentPage(), 1u);
        // Pages and rows count from 0: rows 0 to 13 are on the first page, so the second starts at
        // row 14.
        QCOMPARE(preview->shownPage().firstRow, 14u);
        QTest::keyClick(preview->findChild<QWidget*>(u"pageArea"_s), Qt::Key_PageDown);
        QCOMPARE(preview->currentPage(), 2u);
        QVERIFY(!preview->findChild<QPushButton*>(u"nextButton"_s)->isEnabled());
        // The printed number counts from 1, so currentPage() 2 reads "Page    3".
        QCOMPARE(pageTexts(preview->shownPage()).back(), u"Page    3"_s);
        QTest::keyClick(preview->findChild<QWidget*>(u"pageArea"_s), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(preview->currentPage(), 0u);

        const auto* page = preview->findChild<QWidget*>(u"page"_s);
        preview->setZoom(100);
        const int atFull = page->width();
        preview->setZoom(50);
        // Half the zoom must give about half the width. For a page 800 pixels wide at 100, widths
        // from 381 to 419 pass at 50.
        QVERIFY(std::abs(page->width() * 2 - atFull) < 40);

        const auto path = m_reports->test.directory().path() / "report.pdf";
        // The answer has neither directory nor extension, so the preview must supply both to reach
        // `path`. A wrong suggestion yields "report-wrong", and the page count below then fails
        // with -1 because report.pdf is missing.
        gui::ReportPreview::setFileChooser([](QWidget*, const QString&, const QString& suggested) {
            return u"report"_s + (suggested == u"URLs by Location.pdf"_s ? QString() : u"-wrong"_s);
        });
        QSignalSpy ended(preview, &gui::ReportPreview::outputEnded);
        preview->findChild<QPushButton*>(u"pdfButton"_s)->click();
        // wait() counts only signals that come after it starts, so the output has to end from the
        // event loop and not inside click().
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(pdfPages(QString::fromStdString(path.string())), 3);
        // Nothing else is left in the directory but what the program keeps there.
        for (const auto& entry : std::filesystem::directory_iterator(m_reports->test.directory().path())) {
            QVERIFY2(entry.path().extension() != ".pdf" || entry.path() == path, entry.path().c_str());
        }
    }

    // The print dialog's choices: pages 2 to 3, two copies, which a PDF printer does not make itself.
    void printsTheChosenPagesAndCopies() {
        test::addLocations(m_reports->session, 40);
        m_reports->test.context().openProcedure("PrintURL:K_Location");
        QTRY_VERIFY(m_reports->host.window<gui::ReportPreview>() != nullptr);
        auto* preview = m_reports->host.window<gui::ReportPreview>();
        const QString output =
            QString::fromStdString((m_reports->test.directory().path() / "printed.pdf").string());
        int offered = 0;
        // Takes the dialog's place and notes how many pages it was offered: the whole report's 3,
        // not the range chosen below.
        gui::ReportPreview::setPrintSetup([&](QPrinter& printer, QWidget*, int pages, int) {
            offered = pages;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(output);
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(2, 3);
            printer.setCopyCount(2);
            return true;
        });
        QSignalSpy ended(preview, &gui::ReportPreview::outputEnded);
        preview->print();
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(offered, 3);
        // Pages 2 and 3, each twice, make 4.
        QCOMPARE(pdfPages(output), 4);
    }

private:
    // The context can be neither copied nor moved; the optional builds it in place and destroys it
    // between tests, which closes its windows.
    std::optional<test::ReportsTestContext> m_reports;
};

// Supplies main() with the application object. The .moc is included below because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestFixedReports)
#include "TestFixedReports.moc"
