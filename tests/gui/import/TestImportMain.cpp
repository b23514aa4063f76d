/*
 * Operates the import window as a user would and checks what it imports, which messages it shows
 * and what it keeps in the file history and the ini file. Each test writes its input under a
 * relative name into the context's directory, which is also the current one. The run ends through
 * the event loop, so runImport presses OK and waits for importEnded with the number of locations
 * added. The helpers at the end of the class read history and categories back through a session on
 * the same store.
 */
#include "gui/import/AskCategory.h"
#include "gui/import/ImportHelp.h"
#include "gui/import/ImportMain.h"
#include "shell/ConfigPaths.h"
#include "store/FileHistory.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// Finds a choice by the exact text it shows, within one named group, so equal texts in two groups
// do not get mixed up. The group box must exist. A text that is not found gives null, and the
// callers use the result without checking it.
QAbstractButton* option(QWidget* window, const QString& group, const QString& text) {
    for (auto* button : window->findChild<QGroupBox*>(group)->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Returns the first window of the given type that is still running. Closed windows can stay among
// the widgets until they are deleted, which is why the type alone is not enough.
template <class W> W* openWindowOf() {
    for (auto* widget : QApplication::allWidgets()) {
        if (auto* window = qobject_cast<W*>(widget); window != nullptr && window->isRunning()) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

class TestImportMain final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        m_session.emplace(m_test->store());
    }
    void cleanup() {
        // The chooser is static and outlives the window, and the browse test installs one that
        // refers to a local variable. It has to be taken out before another test can press Browse.
        gui::ImportMain::setFileChooser(nullptr);
        test::closeTopLevelWindows();
        m_session.reset();
        m_test.reset();
    }

    void firstOpeningShowsTheDefaults() {
        auto* window = open();
        QCOMPARE(fileField(window)->currentText(), QString());
        QVERIFY(option(window, u"importFrom"_s, u"HTML Document"_s)->isChecked());
        QVERIFY(option(window, u"categoryMethod"_s, u"Make Best Guess"_s)->isChecked());
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // when merely a parent is not shown, and so prove nothing about the choice.
        QVERIFY(window->findChild<QLabel*>(u"categoryPrompt"_s)->isHidden());
        QVERIFY(window->findChild<QComboBox*>(u"category"_s)->isHidden());
    }

    void categoryPromptOnlyForSelectedCategory() {
        auto* window = open();
        const auto* prompt = window->findChild<QLabel*>(u"categoryPrompt"_s);
        const auto* combo = window->findChild<QComboBox*>(u"category"_s);
        option(window, u"categoryMethod"_s, u"Selected Category"_s)->click();
        QVERIFY(!prompt->isHidden() && !combo->isHidden());
        // Leaving "Selected Category" shows that the prompt and the box are hidden again, not
        // merely that they start out hidden.
        option(window, u"categoryMethod"_s, u"Ask for Each URL"_s)->click();
        QVERIFY(prompt->isHidden() && combo->isHidden());
    }

    void okWithoutAFileNameOnlyTellsSo() {
        auto* window = open();
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), 1u);
        QCOMPARE(shown[0].caption, "Information Required");
        QCOMPARE(shown[0].text, "You must enter an Import file name.");
        QVERIFY(window->isRunning());
        // A refused OK leaves no trace: the file history stays empty and, as the next check shows,
        // the ini file is not even created.
        QCOMPARE(historyNames(store::FileHistory::Import).size(), 0u);
        QVERIFY(!std::filesystem::exists(shell::quorvaIniPath()));
    }

    // "Selected Category" with none chosen is asked for before the run, which would refuse every
    // location with a message of its own.
    void selectedCategoryMustBeChosen() {
        test::addCategory(*m_session, "News");
        // The unnamed stream is destroyed at the end of the statement, which writes and closes the
        // file before the import reads it.
        std::ofstream("links.htm")
            << "<a href=\"http://one.example/\">One</a>\n<a href=\"http://two.example/\">Two</a>\n";
        auto* window = open();
        fileField(window)->setEditText(u"links.htm"_s);
        option(window, u"categoryMethod"_s, u"Selected Category"_s)->click();
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        // One message although the file has two links, which shows that the check came before the
        // run and not at each location.
        QCOMPARE(m_test->messages().shown().size(), 1u);
        QCOMPARE(m_test->messages().shown()[0].text, "You must choose a category to import into.");
        QCOMPARE(historyNames(store::FileHistory::Import).size(), 0u);
        window->findChild<QComboBox*>(u"category"_s)->setCurrentText(u"News"_s);
        // The same window can go on after the refusal: with a category chosen, the next OK imports
        // both links.
        QCOMPARE(runImport(window), 2L);
    }

    // A folder (or a file that cannot be read) is reported; the program goes on, the window stays.
    void fileThatCannotBeReadIsReportedAndTheWindowStaysOpen() {
        // A folder can have a name that looks like an HTML file, so the name passes and the
        // failure comes from the system when it is read.
        std::filesystem::create_directory("folder.htm");
        auto* window = open();
        fileField(window)->setEditText(u"folder.htm"_s);
        // A failed run still sends importEnded, with 0. Had no signal come, runImport would give
        // -1.
        QCOMPARE(runImport(window), 0L);
        QCOMPARE(m_test->fatalCount(), 0);
        QVERIFY(window->isRunning());
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"File Access Error"});
        QVERIFY(m_test->messages().shown()[0].text.find("Is a directory") != std::string::npos);
    }

    void okRecordsTheFileAndImportsWithTheWindowStayingOpen() {
        writeBookmarks("marks.htm");
        auto* window = open();
        fileField(window)->setEditText(u"marks.htm"_s);
        QCOMPARE(runImport(window), 2L);
        QVERIFY(window->isRunning());
        QCOMPARE(fileField(window)->currentText(), u"marks.htm"_s);
        QCOMPARE(m_test->context().values().fileName, "marks.htm");
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Complete"});
        QCOMPARE(m_test->messages().shown()[0].text, "2 URL(s) imported.");
        // "Make Best Guess" is the default method, and it takes each category from the folder
        // heading above the link.
        QCOMPARE(storedCategories(), (std::vector<std::string>{"Folder A", "Folder B"}));

        // The same file again: nothing new, and it is listed twice.
        m_test->clock().set(m_test->clock().today(), m_test->clock().timeNow() + 100);
        // Both addresses are already stored, so nothing is added, yet the run is recorded in the
        // history like the first.
        QCOMPARE(runImport(window), 0L);
        auto* model = fileField(window)->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), u"Previously Imported Files"_s);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(1, 0).data().toString(), u"marks.htm"_s);
    }

    // The number of entries before the run decides, and only Import entries are given up. With 6 +
    // 4 = 10 entries, new.htm is added and import0.htm goes, which leaves 10. With 10 Export
    // entries there is no Import to remove, so the total grows to 11. With 5 + 4 = 9 nothing is
    // removed and the total becomes 10.
    void historyUpkeep_data() {
        QTest::addColumn<int>("exports");
        QTest::addColumn<int>("imports");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("importNames");
        QTest::newRow("6 Export and 4 Import: the oldest Import goes")
            << 6 << 4 << 10
            << QStringList{u"new.htm"_s, u"import3.htm"_s, u"import2.htm"_s, u"import1.htm"_s};
        QTest::newRow("10 Export and no Import: nothing goes") << 10 << 0 << 11 << QStringList{u"new.htm"_s};
        QTest::newRow("9 entries: nothing goes")
            << 5 << 4 << 10
            << QStringList{u"new.htm"_s, u"import3.htm"_s, u"import2.htm"_s, u"import1.htm"_s,
                           u"import0.htm"_s};
    }
    void historyUpkeep() {
        QFETCH(int, exports);
        QFETCH(int, imports);
        QFETCH(int, total);
        QFETCH(QStringList, importNames);
        {
            // The old entries are written in a session that ends with this block, before the
            // window opens.
            store::Session session(m_test->store());
            test::addFileHistory(session, m_test->clock().today(), imports, exports);
        }
        // A file without links adds no location but is recorded in the history all the same, which
        // is the part this test needs.
        std::ofstream("new.htm") << "no links\n";
        auto* window = open();
        fileField(window)->setEditText(u"new.htm"_s);
        runImport(window);
        QCOMPARE(historyCount(), total);
        QStringList names;
        // The names come newest first, so new.htm leads and the entry to be removed is the last
        // one.
        for (const auto& name : historyNames(store::FileHistory::Import)) {
            names << QString::fromStdString(name);
        }
        QCOMPARE(names, importNames);
    }

    void choicesComeBackWhenTheWindowOpensAgain() {
        test::addCategory(*m_session, "Reading");
        test::addCategory(*m_session, "News");
        std::ofstream("list.csv") << "\"Ignored\",\"http://r.example.com/\",\"R\",\"\",3\n";
        auto* window = open();
        fileField(window)->setEditText(u"list.csv"_s);
        option(window, u"importFrom"_s, u"Comma-delimited file"_s)->click();
        option(window, u"categoryMethod"_s, u"Selected Category"_s)->click();
        window->findChild<QComboBox*>(u"category"_s)->setCurrentText(u"Reading"_s);
        QCOMPARE(runImport(window), 1L);
        window->closeWindow();

        // Read from the file after the window has closed, so the values checked are those on disk
        // and not the ones held by the window.
        const shell::IniFile ini(shell::quorvaIniPath());
        QCOMPARE(ini.read("Import", "Name"), "list.csv");
        QCOMPARE(ini.read("Import", "Type"), "Comma-delimited file");
        QCOMPARE(ini.read("Import", "Categories"), "Selected Category");
        QCOMPARE(ini.read("Import", "Category"), "Reading");

        auto* again = open();
        QCOMPARE(again->choices().fileName, "list.csv");
        QCOMPARE(again->choices().kind, "Comma-delimited file");
        QCOMPARE(again->choices().method, "Selected Category");
        QCOMPARE(again->choices().selectedCategory, "Reading");
        // Restoring the method must also bring back the category box, which is hidden under the
        // default method.
        QVERIFY(!again->findChild<QComboBox*>(u"category"_s)->isHidden());
    }

    void browseTakesTheChosenFile() {
        QString filters;
        // Takes the place of the file dialog, which would otherwise wait for a user. It keeps the
        // caption and masks it was given for the check below.
        gui::ImportMain::setFileChooser([&filters](QWidget*, const QString& caption, const QString& masks) {
            filters = caption + u" | "_s + masks;
            return u"/data/exports/bookmarks.htm"_s;
        });
        auto* window = open();
        window->findChild<QPushButton*>(u"browseButton"_s)->click();
        QCOMPARE(fileField(window)->currentText(), u"/data/exports/bookmarks.htm"_s);
        QVERIFY(filters.startsWith(u"Choose a File | All Files (*);;HTML files"_s));
        // Choosing a file in another folder must not change the current directory, because
        // relative file names are looked up from there.
        QCOMPARE(std::filesystem::current_path(), m_test->directory().path());
    }

    void askForEachUrlAsksOnTheScreenWhileTheRunWaits() {
        std::ofstream("ask.htm") << "<h3>Guessed</h3><a href=\"http://ask.example.com/\">Ask me</a>\n";
        auto* window = open();
        fileField(window)->setEditText(u"ask.htm"_s);
        option(window, u"categoryMethod"_s, u"Ask for Each URL"_s)->click();
        // runImport cannot be used here: it would wait for the end while the run itself waits for
        // an answer in the other window. The spy is set up by hand so that the question can be
        // answered in between.
        QSignalSpy ended(window, &gui::ImportMain::importEnded);
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        QTRY_VERIFY(openWindowOf<gui::AskCategory>() != nullptr);
        auto* ask = openWindowOf<gui::AskCategory>();
        // The guess comes from the h3 heading in front of the link, and accepting it creates that
        // category.
        QCOMPARE(ask->findChild<QLabel*>(u"bestGuess"_s)->text(), u"Best Guess:  Guessed"_s);
        ask->useBestGuessButton()->click();
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.at(0).at(0).toLongLong(), 1LL);
        QCOMPARE(storedCategories(), std::vector<std::string>{"Guessed"});
    }

    void internetExplorerNeedsTheFavoritesImport() {
        auto* window = open();
        // The favorites import is not registered in this test, so the button finds no procedure of
        // that name and says so without closing the window.
        window->findChild<QPushButton*>(u"favoritesButton"_s)->click();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), 1u);
        QCOMPARE(shown[0].text, "The Procedure Read_IE_URLs has not been defined.");
        QVERIFY(window->isRunning());
    }

    void helpShowsImportTxt() {
        auto* window = open();
        // Written after the window has opened, which shows that the help text is looked up when
        // Help is pressed.
        std::ofstream("import.txt") << "Local help\nsecond line\n";
        window->findChild<QPushButton*>(u"helpButton"_s)->click();
        auto* help = openWindowOf<gui::ImportHelp>();
        QVERIFY(help != nullptr);
        QCOMPARE(help->windowTitle(), u"Import Help"_s);
        QCOMPARE(help->viewer()->toPlainText(), u"Local help\nsecond line\n"_s);
        help->closeWindow();

        // Without a file of its own the program shows the text it comes with.
        std::filesystem::remove("import.txt");
        auto* builtIn = gui::ImportHelp::open(m_test->context());
        QVERIFY(builtIn != nullptr);
        QVERIFY(builtIn->viewer()->toPlainText().contains(u"Category Determination Method"_s));
    }

private:
    // The caller does not delete the window; cleanup closes whatever is still open.
    gui::ImportMain* open() {
        auto* window = new gui::ImportMain(m_test->context());
        window->start();
        return window;
    }
    static QComboBox* fileField(QWidget* window) { return window->findChild<QComboBox*>(u"fileName"_s); }

    // Gives the number of locations added, or -1 when no end is signalled within ten seconds, so a
    // timeout differs from a run that added nothing. wait() counts only signals that arrive after
    // it starts, so this relies on the run ending through the event loop and not inside the click.
    long runImport(gui::ImportMain* window) {
        QSignalSpy ended(window, &gui::ImportMain::importEnded);
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        if (!ended.wait(10000)) {
            return -1;
        }
        return ended.at(0).at(0).toLongLong();
    }

    // Two folders with one link each, so a best guess gives two categories. Only the first link
    // has an ADD_DATE, so the date must not be required.
    static void writeBookmarks(const std::string& name) {
        std::ofstream(name)
            << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>Folder A</H3>\n<DL><p>\n"
               "<DT><A HREF=\"https://a.example.com/\" ADD_DATE=\"1\">A</A>\n</DL><p>\n"
               "<DT><H3>Folder B</H3>\n<DL><p>\n<DT><A HREF=\"https://b.example.com/\">B</A>\n"
               "</DL><p>\n</DL>\n";
    }

    std::vector<std::string> historyNames(const char* type) {
        return store::FileHistory(*m_session).names(type);
    }
    // Counts Import and Export entries together, as the totals of the upkeep test require.
    int historyCount() {
        auto& history = m_session->history();
        store::TableUse use(history);
        return static_cast<int>(history.count({.key = store::HistoryKeys::KeyType}));
    }
    // Read in the order of the category key, so expected lists must be written in that order and
    // not in the order of the import.
    std::vector<std::string> storedCategories() {
        auto& categories = m_session->categories();
        store::TableUse use(categories);
        std::vector<std::string> names;
        auto cursor = categories.read({.key = store::CategoriesKeys::K_Category});
        store::CategoriesRecord record;
        while (cursor.next(record)) {
            names.push_back(record.Category.str());
        }
        return names;
    }

    std::optional<test::GuiTestContext> m_test;
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestImportMain)
#include "TestImportMain.moc"
