/*
 * Drives the export window through its own widgets, found by object name, and checks the written
 * files, the recorded message boxes, QUORVA.INI and the export history. A test fills the fields of
 * a window from open(), then runExport() clicks OK and waits for exportEnded, because the export
 * goes on after the click. The launch offered afterwards goes to a recording xdg-open script
 * placed first on PATH; a test that wants no launch queues the answer No before it exports.
 * Remembered choices and PATH outlast a single test, so init() puts both back.
 */
#include "gui/export/ExportHelp.h"
#include "gui/export/ExportMain.h"
#include "shell/ConfigPaths.h"
#include "store/FileHistory.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <optional>
#include <sstream>

using namespace Qt::StringLiterals;
using namespace qv;
using Status = exporting::ExportOutcome::Status;

namespace {

// Finds a button by its visible text within a named group. The mnemonic marks are removed first,
// so "HTML - &Table" is found as "HTML - Table". The group must exist, and a text that matches no
// button gives nullptr, which callers use without a check: spell the value exactly.
QAbstractButton* option(QWidget* window, const QString& group, const QString& value) {
    for (auto* button : window->findChild<QGroupBox*>(group)->findChildren<QAbstractButton*>()) {
        if (QString(button->text()).remove(u'&') == value) {
            return button;
        }
    }
    return nullptr;
}

// An opener that notes what it was asked to open instead of opening it.
void installRecordingOpener(const std::filesystem::path& directory) {
    const auto script = directory / "xdg-open";
    // The script appends one line for each call, so the number of lines in opened.txt is the
    // number of launches. The temporary stream is closed at the end of the statement, before the
    // file is made executable.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (directory / "opened.txt").string()
                          << "\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Placed in front, the directory wins over a real xdg-open further along PATH, while other
    // programs are still found.
    qputenv("PATH", QByteArray::fromStdString(directory.string()) + ":" + qgetenv("PATH"));
}

// A missing file gives an empty string, so a test can poll for a file that another process has yet
// to write.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

class TestExportMain final : public QObject {
    Q_OBJECT
private slots:
    // Kept once, before init() first changes it.
    void initTestCase() { m_path = qgetenv("PATH"); }
    void init() {
        // Starting from the kept value stops the opener directories of earlier tests from piling
        // up in PATH.
        qputenv("PATH", m_path);
        m_test.emplace();
        // The session works on the store that belongs to m_test, so it is made after it and must
        // be reset before it.
        m_session.emplace(m_test->store());
        // The remembered choices are reached without a window and would carry over from the test
        // before.
        gui::ExportMain::remembered() = {};
        m_openerDirectory = m_test->directory().path() / "bin";
        std::filesystem::create_directory(m_openerDirectory);
        installRecordingOpener(m_openerDirectory);
    }
    // Order matters: windows are closed while their context still exists, then the session goes,
    // then the context with its store. The file chooser is static and may hold references to a
    // finished test's locals, so it is dropped first.
    void cleanup() {
        gui::ExportMain::setFileChooser(nullptr);
        test::closeTopLevelWindows();
        m_session.reset();
        m_test.reset();
    }

    void controlsAndTheirTexts() {
        auto* window = open();
        QCOMPARE(window->windowTitle(), u"Export"_s);
        QStringList types;
        for (auto* button :
             window->findChild<QGroupBox*>(u"exportType"_s)->findChildren<QAbstractButton*>()) {
            types << button->text();
            // No export type is chosen at first, unlike the order, which starts at Location.
            QVERIFY(!button->isChecked());
        }
        QCOMPARE(types, (QStringList{u"HTML - &Table"_s, u"&HTML - Simple"_s, u"HTML - &Frame"_s, u"&ASCII"_s,
                                     u"Comma-&Delimited"_s, u"Boo&kmark File"_s}));
        QCOMPARE(option(window, u"exportType"_s, u"HTML - Frame"_s)->toolTip(),
                 u"Creates a set of HTML files with frames and alternative for non-frame capable browsers"_s);
        QVERIFY(option(window, u"exportOrder"_s, u"Location"_s)->isChecked());
        QCOMPARE(fileField(window)->model()->headerData(0, Qt::Horizontal).toString(),
                 u"Previously Exported Files"_s);
    }

    // A name without a full stop is lower-cased and gets .htm for the HTML types and the bookmark
    // file, or .txt for ASCII, comma-delimited and no type at all. Only the last part of a path is
    // changed: "Web/MySites" becomes "Web/mysites.htm". A name with a full stop stays as typed,
    // case included, so "My.Sites" gets no extension.
    void extensionWhenLeavingTheName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("HTML type") << u"sites"_s << u"HTML - Table"_s << u"sites.htm"_s;
        QTest::newRow("text type, lower case") << u"MySites"_s << u"ASCII"_s << u"mysites.txt"_s;
        QTest::newRow("comma-delimited") << u"LIST"_s << u"Comma-Delimited"_s << u"list.txt"_s;
        QTest::newRow("bookmark file") << u"Bookmarks"_s << u"Bookmark File"_s << u"bookmarks.htm"_s;
        QTest::newRow("with a full stop") << u"My.Sites"_s << u"HTML - Table"_s << u"My.Sites"_s;
        QTest::newRow("no type chosen") << u"Report"_s << QString() << u"report.txt"_s;
        QTest::newRow("folders keep their case")
            << u"Web/MySites"_s << u"HTML - Frame"_s << u"Web/mysites.htm"_s;
    }
    void extensionWhenLeavingTheName() {
        QFETCH(QString, typed);
        QFETCH(QString, type);
        QFETCH(QString, accepted);
        auto* window = open();
        // The row without a type leaves all the buttons unchecked, as in a new window.
        if (!type.isEmpty()) {
            option(window, u"exportType"_s, type)->click();
        }
        // Keyboard focus moves only within an active window, and the name is completed when its
        // field loses focus; without this wait the change might never come.
        QApplication::setActiveWindow(window->frameWindow());
        QVERIFY(QTest::qWaitForWindowActive(window->frameWindow()));
        auto* entry = fileField(window)->lineEdit();
        entry->setFocus();
        QTest::keyClicks(entry, typed);
        // Still exactly as typed: nothing is added while the field has the focus.
        QCOMPARE(fileField(window)->currentText(), typed);
        // Focus alone is moved to the button. A click would also open the file dialog, which
        // changes the name in its own way.
        window->findChild<QPushButton*>(u"browseButton"_s)->setFocus();
        QCOMPARE(fileField(window)->currentText(), accepted);
    }

    void categoryControlsHiddenOnlyForAll() {
        auto* window = open();
        const auto* prompt = window->findChild<QLabel*>(u"categoryPrompt"_s);
        const auto* list = window->findChild<QComboBox*>(u"category"_s);
        // isHidden() asks whether the control itself was hidden. It does not depend on the window
        // being on screen, as isVisible() would.
        QVERIFY(!prompt->isHidden() && !list->isHidden());
        option(window, u"exportCategories"_s, u"All"_s)->click();
        QVERIFY(prompt->isHidden() && list->isHidden());
        option(window, u"exportCategories"_s, u"Selected"_s)->click();
        QVERIFY(!prompt->isHidden() && !list->isHidden());
    }

    void cancelledFileDialogThenOkAsksForTheName() {
        // Set before open(), because the window fills its fields from the remembered choices when
        // it starts.
        gui::ExportMain::remembered().fileName = "previous.htm";
        QString asked;
        // An empty string is what the chooser returns for a cancelled dialog. The lambda also
        // notes the caption and filters it was given, joined by " | " for a single comparison.
        gui::ExportMain::setFileChooser([&asked](QWidget*, const QString& caption, const QString& filters) {
            asked = caption + u" | "_s + filters;
            return QString();
        });
        auto* window = open();
        QCOMPARE(fileField(window)->currentText(), u"previous.htm"_s);
        window->findChild<QPushButton*>(u"browseButton"_s)->click();
        QCOMPARE(asked, u"Choose a File | All Files (*);;HTML files (*.htm);;ASCII files (*.txt)"_s);
        // Cancelling clears the earlier name instead of keeping "previous.htm", which is why OK
        // then has no name to work with.
        QCOMPARE(fileField(window)->currentText(), QString());
        QCOMPARE(std::filesystem::current_path(), m_test->directory().path());
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), 1u);
        QCOMPARE(shown[0].caption, "Information Required");
        QCOMPARE(shown[0].text, "You must enter an export file name.");
        QVERIFY(window->isRunning());
        QVERIFY(historyNames().empty());
        // A refused OK stores no choices: the INI file has not even been created.
        QVERIFY(!std::filesystem::exists(shell::quorvaIniPath()));
    }

    // A first export with no type chosen, or only the locations of a category not chosen, leaves
    // the named file as it was.
    void okWithoutATypeAsksForOne() {
        test::addCategory(*m_session, "News");
        test::addLocation(*m_session, "https://news.example/", "Daily news", "News", 3);
        // Existing content to lose: it shows that a refused OK does not open the file for writing.
        std::ofstream("sites.htm") << "an older export\n";
        auto* window = open();
        fileField(window)->setEditText(u"sites.htm"_s);
        // Clicked directly and not through runExport(), as no export should begin and there is no
        // end to wait for.
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), 1u);
        QCOMPARE(shown[0].caption, "Information Required");
        QCOMPARE(shown[0].text, "You must choose an export type.");
        QVERIFY(window->isRunning());
        QVERIFY(historyNames().empty());
        QCOMPARE(fileText("sites.htm"), "an older export\n");
        // A type is now chosen, but Selected has no category yet, so the next OK gets past the
        // first check and stops at the second. The recorder keeps earlier messages, hence index 1
        // for the new one.
        option(window, u"exportType"_s, u"ASCII"_s)->click();
        option(window, u"exportCategories"_s, u"Selected"_s)->click();
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        QCOMPARE(m_test->messages().shown().size(), 2u);
        QCOMPARE(m_test->messages().shown()[1].text, "You must choose a category to export.");
        QVERIFY(historyNames().empty());
        window->findChild<QComboBox*>(u"category"_s)->setCurrentText(u"News"_s);
        // The same window exports once the choices are complete; the refusals before left it
        // usable.
        QCOMPARE(runExport(window), Status::Finished);
        QVERIFY(fileText("sites.htm").find("https://news.example/") != std::string::npos);
    }

    void okStoresTheChoicesExportsAndOffersToLaunch() {
        test::addCategory(*m_session, "News");
        test::addLocation(*m_session, "https://news.example/", "Daily news", "News", 3);
        auto* window = open();
        fileField(window)->setEditText(u"sites.htm"_s);
        option(window, u"exportType"_s, u"HTML - Table"_s)->click();
        option(window, u"exportCategories"_s, u"Selected"_s)->click();
        window->findChild<QComboBox*>(u"category"_s)->setCurrentText(u"News"_s);
        // Rating is on and site information stays off, so the stored values below show both
        // states, "1" and "0".
        window->findChild<QCheckBox*>(u"rating"_s)->setChecked(true);
        QCOMPARE(runExport(window), Status::Finished);

        // The 3 is the rating given to the location above.
        QVERIFY(fileText("sites.htm").find("<td>Rating:  3</td></tr>") != std::string::npos);
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), 1u);
        QCOMPARE(shown[0].caption, "Export Complete");
        QCOMPARE(shown[0].text, "Would you like to launch sites.htm now?");
        QCOMPARE(shown[0].icon, shell::MessageIcon::Exclamation);
        QCOMPARE(shown[0].buttons, shell::MessageButtons::YesNo);
        QCOMPARE(shown[0].defaultAnswer, shell::MessageAnswer::Yes);
        // No answer was queued, and the box's default, Yes, leads to a launch. The opener is a
        // separate process that may finish later, so its file is polled.
        QTRY_COMPARE(fileText(m_openerDirectory / "opened.txt"), "sites.htm\n");
        QVERIFY(window->isRunning());

        const shell::IniFile ini(shell::quorvaIniPath());
        // The comparison covers the order of the entries as well as their names.
        QCOMPARE(ini.entries("Export"), (std::vector<std::string>{"Name", "Type", "Categories", "Category",
                                                                  "SiteInfo", "Ratings", "Order"}));
        QCOMPARE(ini.read("Export", "Category"), "News");
        QCOMPARE(ini.read("Export", "Ratings"), "1");
        QCOMPARE(ini.read("Export", "SiteInfo"), "0");

        // No: nothing is opened. The next opening shows the same choices.
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        option(window, u"exportOrder"_s, u"Description"_s)->click();
        QCOMPARE(runExport(window), Status::Finished);
        QVERIFY(fileText("sites.htm").find("<marquee>") != std::string::npos);
        // Still the single line from the first export; a second launch would have appended
        // another.
        QCOMPARE(fileText(m_openerDirectory / "opened.txt"), "sites.htm\n");
        window->closeWindow();
        // A new window object, so the choices it shows must have been kept outside the closed one.
        auto* again = open();
        const auto shownAgain = again->choices();
        QCOMPARE(shownAgain.fileName, "sites.htm");
        QCOMPARE(shownAgain.type, "HTML - Table");
        QCOMPARE(shownAgain.categories, "Selected");
        QCOMPARE(shownAgain.category, "News");
        QVERIFY(shownAgain.rating && !shownAgain.siteInfo);
        QCOMPARE(shownAgain.order, "Description");
    }

    // Kept in QUORVA.INI, the choices that do not apply to a bookmark file come back with it, but
    // only as they were kept.
    void bookmarkFileTakesNoOrderSiteInfoOrRating() {
        test::addCategory(*m_session, "News");
        test::addLocation(*m_session, "https://news.example/", "Daily news", "News", 3);
        // Rating and order are set together with a type that does not use them, a mix that the
        // disabled controls would not let a user enter directly.
        gui::ExportMain::remembered().type = exporting::BookmarkFile;
        gui::ExportMain::remembered().rating = true;
        gui::ExportMain::remembered().order = exporting::DescriptionOrder;
        auto* window = open();
        auto* order = window->findChild<QGroupBox*>(u"exportOrder"_s);
        auto* siteInfo = window->findChild<QCheckBox*>(u"siteInfo"_s);
        auto* rating = window->findChild<QCheckBox*>(u"rating"_s);
        QVERIFY(!order->isEnabled() && !siteInfo->isEnabled() && !rating->isEnabled());
        // Disabling the box does not clear it, so the kept value is still there when another type
        // is chosen.
        QVERIFY(rating->isChecked());

        fileField(window)->setEditText(u"bookmarks.html"_s);
        option(window, u"exportCategories"_s, u"All"_s)->click();
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        QCOMPARE(runExport(window), Status::Finished);
        const auto written = fileText("bookmarks.html");
        QVERIFY(written.starts_with("<!DOCTYPE NETSCAPE-Bookmark-file-1>"));
        QVERIFY(written.find("<DT><H3>News</H3>") != std::string::npos);

        // Changing the type is enough to enable the three controls again, without reopening the
        // window.
        option(window, u"exportType"_s, u"ASCII"_s)->click();
        QVERIFY(order->isEnabled() && siteInfo->isEnabled() && rating->isEnabled());
    }

    void sameNameTwiceIsListedTwiceNewestFirst() {
        auto* window = open();
        fileField(window)->setEditText(u"first.txt"_s);
        option(window, u"exportType"_s, u"ASCII"_s)->click();
        // One answer is queued before each export, for the launch question at its end.
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        runExport(window);
        // The clock is moved on between exports so that their history entries differ in time,
        // which newest-first order relies on.
        m_test->clock().set(m_test->clock().today(), m_test->clock().timeNow() + 100);
        fileField(window)->setEditText(u"sites.txt"_s);
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        runExport(window);
        m_test->clock().set(m_test->clock().today(), m_test->clock().timeNow() + 100);
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        // The name field still holds sites.txt, so this export repeats the name. It gets a row of
        // its own, which makes three rows and not two.
        runExport(window);
        auto* model = fileField(window)->model();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0, 0).data().toString(), u"sites.txt"_s);
        QCOMPARE(model->index(1, 0).data().toString(), u"sites.txt"_s);
        QCOMPARE(model->index(2, 0).data().toString(), u"first.txt"_s);
    }

    // Each row gives the entries present beforehand and what is left after one more export. With 4
    // + 6 = 10 entries the oldest export, export0.htm, goes and new.htm comes, so the total stays
    // 10. With 10 imports there is no export to remove, so the total grows to 11. With 4 + 5 = 9
    // nothing goes and the total becomes 10.
    void historyUpkeep_data() {
        QTest::addColumn<int>("exports");
        QTest::addColumn<int>("imports");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("exportNames");
        QTest::newRow("4 Export and 6 Import: the oldest Export goes")
            << 4 << 6 << 10
            << QStringList{u"new.htm"_s, u"export3.htm"_s, u"export2.htm"_s, u"export1.htm"_s};
        QTest::newRow("10 Import and no Export: nothing goes") << 0 << 10 << 11 << QStringList{u"new.htm"_s};
        QTest::newRow("9 entries: nothing goes")
            << 4 << 5 << 10
            << QStringList{u"new.htm"_s, u"export3.htm"_s, u"export2.htm"_s, u"export1.htm"_s,
                           u"export0.htm"_s};
    }
    void historyUpkeep() {
        QFETCH(int, exports);
        QFETCH(int, imports);
        QFETCH(int, total);
        QFETCH(QStringList, exportNames);
        // Imports come before exports in this call, the reverse of the order of the data columns.
        test::addFileHistory(*m_session, m_test->clock().today(), imports, exports);
        auto* window = open();
        fileField(window)->setEditText(u"new.htm"_s);
        option(window, u"exportType"_s, u"HTML - Simple"_s)->click();
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        runExport(window);
        auto& history = m_session->history();
        store::TableUse use(history);
        // This count takes in imports and exports together, while historyNames() lists the exports
        // alone.
        QCOMPARE(static_cast<int>(history.count({.key = store::HistoryKeys::KeyType})), total);
        QStringList names;
        for (const auto& name : historyNames()) {
            names << QString::fromStdString(name);
        }
        QCOMPARE(names, exportNames);
    }

    void helpShowsExportTxtWhileTheWindowWaits() {
        auto* window = open();
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the help window reads it.
        std::ofstream("export.txt") << "Local help\nsecond line\nthird line\n";
        window->findChild<QPushButton*>(u"helpButton"_s)->click();
        auto* help = openHelp();
        QVERIFY(help != nullptr);
        QCOMPARE(help->windowTitle(), u"Export Help"_s);
        QCOMPARE(help->viewer()->toPlainText(), u"Local help\nsecond line\nthird line\n"_s);
        // The export window is disabled for as long as its help is open and enabled again once
        // that closes.
        QVERIFY(!window->isEnabled());
        // The search runs forward from the cursor. "third" is in block 2, counted from zero;
        // "Local" lies before that point, so finding it needs a wrap to block 0. A text found
        // nowhere gives false instead of searching on.
        QVERIFY(help->find(u"third"_s));
        QCOMPARE(help->viewer()->textCursor().blockNumber(), 2);
        QVERIFY(help->find(u"Local"_s)); // from the top again
        QCOMPARE(help->viewer()->textCursor().blockNumber(), 0);
        QVERIFY(!help->find(u"absent"_s));
        help->closeWindow();
        QVERIFY(window->isEnabled());

        // Without a file of its own the program shows the text it comes with.
        std::filesystem::remove("export.txt");
        // Opened directly and not through the button, so the returned window can be used without
        // looking it up.
        auto* builtIn = gui::ExportHelp::open(m_test->context());
        QVERIFY(builtIn != nullptr);
        QVERIFY(builtIn->viewer()->toPlainText().contains(u"Export Type"_s));
    }

private:
    // The window fills its fields and counts as running only after start(). Nothing here deletes
    // it: cleanup() closes whatever a test leaves open.
    gui::ExportMain* open() {
        auto* window = new gui::ExportMain(m_test->context());
        window->start();
        return window;
    }
    static gui::ExportHelp* openHelp() {
        for (auto* widget : QApplication::allWidgets()) {
            // The isRunning() check leaves out a help window that has ended but may still be among
            // the application's widgets.
            if (auto* help = qobject_cast<gui::ExportHelp*>(widget); help != nullptr && help->isRunning()) {
                return help;
            }
        }
        return nullptr;
    }
    static QComboBox* fileField(QWidget* window) { return window->findChild<QComboBox*>(u"fileName"_s); }

    // Gives the status carried by exportEnded, or Failed when no signal comes within ten seconds,
    // so a Failed result can also mean a timeout. wait() counts only signals that arrive after it
    // is called: the export has to end after the click has returned.
    Status runExport(gui::ExportMain* window) {
        QSignalSpy ended(window, &gui::ExportMain::exportEnded);
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        if (!ended.wait(10000)) {
            return Status::Failed;
        }
        return ended.at(0).at(0).value<Status>();
    }

    // Built anew for each call, so it reflects the exports made so far. The names come newest
    // first, as the upkeep test expects.
    std::vector<std::string> historyNames() {
        return store::FileHistory(*m_session).names(store::FileHistory::Export);
    }

    QByteArray m_path;
    std::filesystem::path m_openerDirectory;
    std::optional<test::GuiTestContext> m_test;
    // Declared after m_test, so that it is also destroyed first when the test object itself goes.
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestExportMain)
#include "TestExportMain.moc"
