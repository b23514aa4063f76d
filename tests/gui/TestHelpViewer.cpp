/*
 * Checks that the help pages built into the program link only to pages that exist, and walks the
 * help window through its pages, index and buttons. The first test reads the page sources from the
 * Qt resources; the second works on what the window shows.
 */
#include "gui/shell/HelpViewer.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace qv;

class TestHelpViewer final : public QObject {
    Q_OBJECT
private slots:
    // Every page that a page links to comes with the program.
    void linksLeadToPages() {
        const auto pages = gui::HelpViewer::pages();
        QVERIFY(pages.contains(u"contents"_s));
        // Captures the page name of a Markdown link: "](options.md)" gives "options". Only
        // lower-case letters and hyphens match, so other link forms are not checked.
        const QRegularExpression link(u"\\]\\(([a-z-]+)\\.md\\)"_s);
        for (const auto& page : pages) {
            QFile file(u":/help/"_s + page + u".md"_s);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto text = QString::fromUtf8(file.readAll());
            for (auto match = link.globalMatch(text); match.hasNext();) {
                const auto target = match.next().captured(1);
                QVERIFY2(gui::HelpViewer::hasPage(target), qPrintable(page + u" links to "_s + target));
            }
        }
    }

    void contentsIndexAndPages() {
        gui::HelpViewer help;
        help.showContents();
        QVERIFY(help.isVisible());
        QCOMPARE(help.currentPage(), u"contents"_s);
        QVERIFY(help.currentText().startsWith(u"Quorvane Pro Help"_s));
        help.showPage(u"options"_s);
        QCOMPARE(help.currentPage(), u"options"_s);
        // An unknown page leads to the contents instead of an empty window.
        help.showPage(u"no-such-page"_s);
        QCOMPARE(help.currentPage(), u"contents"_s);
        help.findChild<QPushButton*>(u"indexButton"_s)->click();
        // The index is not a page of its own, so the current page is empty.
        QCOMPARE(help.currentPage(), QString());
        // The index lists the pages' headings in alphabetical order.
        const auto index = help.currentText();
        QVERIFY(index.contains(u"Backup and restore"_s));
        // Were the second heading missing, indexOf() would give -1 and the comparison would fail
        // too.
        QVERIFY(index.indexOf(u"Backup and restore"_s) < index.indexOf(u"Testing links"_s));
        help.findChild<QPushButton*>(u"contentsButton"_s)->click();
        QCOMPARE(help.currentPage(), u"contents"_s);
        QTest::keyClick(help.findChild<QTextBrowser*>(u"helpText"_s), Qt::Key_Escape);
        QVERIFY(!help.isVisible());
    }
};

QTEST_MAIN(TestHelpViewer)
#include "TestHelpViewer.moc"
