/*
 * Checks the window that copies locations out of an older database file into the current store.
 * The tests set a file name, confirm it, and compare the messages and the stored records with what
 * the file held. A wrong name is refused at once, while a real run ends through the event loop, so
 * runImport waits for its signal. Files are written under relative names in the context's
 * directory.
 */
#include "gui/import/ImportQUORVA.h"
#include "gui/shell/ProcessWindow.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"
#include "support/OlderDataFixtures.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

class TestImportQUORVA final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        m_session.emplace(m_test->store());
    }
    void cleanup() {
        // The chooser is shared by the windows of this type, and the browse test's version writes
        // to its local variables, so it must not outlast that test.
        gui::ImportQUORVA::setFileChooser(nullptr);
        test::closeTopLevelWindows();
        m_session.reset();
        m_test.reset();
    }

    void showsItsTextsAndTheDefaultName() {
        auto* window = open();
        QCOMPARE(window->windowTitle(), u"Import from Quorvane Database"_s);
        QStringList labels;
        for (const auto* label : window->findChildren<QLabel*>()) {
            labels << label->text();
        }
        QVERIFY(labels.contains(
            u"This option will import *only* location information from another\nQuorvane database."_s));
        QVERIFY(labels.contains(u"&Import from:"_s));
        QCOMPARE(file(window)->text(), u"URL_L.TPS"_s);
        // Opening the window also puts the default name into the context's shared values, not just
        // into the field.
        QCOMPARE(m_test->context().values().fileName, "URL_L.TPS");
        QVERIFY(window->findChild<QPushButton*>(u"okButton"_s)->isDefault());
        QCOMPARE(window->findChild<QPushButton*>(u"browseButton"_s)->text(), u"&Browse"_s);
        QVERIFY(window->findChild<QPushButton*>(u"helpButton"_s) == nullptr);
    }

    void onlyAnOlderLocationsFileIsTaken() {
        auto* window = open();
        file(window)->setText(u"old/bookmarks.tps"_s);
        // No waiting is needed, because the name is refused within the call. The file does not
        // exist and is not called URL_L.TPS; a missing file with the right name is reported as not
        // found instead.
        window->accept();
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Cannot Import"});
        QCOMPARE(m_test->messages().shown()[0].text,
                 "You can only import from databases created by Quorvane version 1.5 and above.");
        // Only the file name is put in capitals; the folder keeps its spelling, as its case can
        // matter to the file system.
        QCOMPARE(file(window)->text(), u"old/BOOKMARKS.TPS"_s);
        QVERIFY(window->isRunning());
    }

    // A file that is there is read, whatever its name: the reader says why a text file is none.
    void aFileThatIsNoDatabaseIsNamedForWhatItIs() {
        std::ofstream("notes.txt") << "just some notes\n";
        auto* window = open();
        file(window)->setText(u"notes.txt"_s);
        QCOMPARE(runImport(window), 0L);
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Cannot Import"});
        QVERIFY2(m_test->messages().shown()[0].text.find("too short for its header") != std::string::npos,
                 m_test->messages().shown()[0].text.c_str());
        QVERIFY(window->isRunning());
    }

    void returnIsOkAndEscapeIsCancel() {
        auto* window = open();
        // Shortcuts respond only in the active window, so the keys are sent once the window has
        // become active.
        window->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window->window()));
        // No such file is written in this test, so Return ends in the refusal by name and no run
        // has to be awaited.
        file(window)->setText(u"notes.txt"_s);
        QTest::keyClick(file(window), Qt::Key_Return);
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Cannot Import"});
        QTest::keyClick(file(window), Qt::Key_Escape);
        QVERIFY(!window->isRunning());
    }

    void copiesTheLocationsAndReportsDuplicatesOnTheSecondRun() {
        test::addCategory(*m_session, "News");
        test::addCategory(*m_session, "Tools");
        std::filesystem::create_directories("old");
        // The last field of the first record is filled on purpose, to show below that it is left
        // behind. The file gets a lower-case name although the field will show capitals, so it
        // must be found whatever its case.
        test::olderLocationsWriter({{"http://a.example/", "A site", "News", 5, "http", "not copied"},
                                    {"http://b.example/", "B site", "Tools", 0, "http", ""}})
            .write("old/url_l.tps");
        auto* window = open();
        file(window)->setText(u"old/url_l.tps"_s);
        QCOMPARE(runImport(window), 2L);
        QCOMPARE(file(window)->text(), u"old/URL_L.TPS"_s);
        QVERIFY(window->isRunning());
        QVERIFY(m_test->messages().shown().empty()); // no count, no completion message
        QCOMPARE(locations(), (std::vector<std::string>{"http://a.example/|A site|News|5|http|",
                                                        "http://b.example/|B site|Tools|0|http|"}));

        // Each of the two records meets its own copy from the first run. Two messages show that
        // the run goes on after the first duplicate.
        QCOMPARE(runImport(window), 0L);
        QCOMPARE(m_test->messages().captions(),
                 (std::vector<std::string>{"Duplicate Key Error", "Duplicate Key Error"}));
        QCOMPARE(m_test->messages().shown()[0].text,
                 "Adding this record creates a duplicate entry for the key: Site Location");
    }

    void aMissingFileIsReportedAndNotCreated() {
        std::filesystem::create_directories("elsewhere");
        auto* window = open();
        file(window)->setText(u"elsewhere/URL_L.TPS"_s);
        QCOMPARE(runImport(window), 0L);
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"File Not Found"});
        // Looking for the file must not create an empty one in its place.
        QVERIFY(std::filesystem::is_empty("elsewhere"));
    }

    void browseTakesTheChosenFile() {
        QString caption;
        QString filters;
        // Stands in for the file dialog. The path it returns does not have to exist, since
        // browsing only fills in the field.
        gui::ImportQUORVA::setFileChooser([&](QWidget*, const QString& c, const QString& f) {
            caption = c;
            filters = f;
            return u"/somewhere/old/URL_L.TPS"_s;
        });
        auto* window = open();
        window->findChild<QPushButton*>(u"browseButton"_s)->click();
        QCOMPARE(caption, u"Choose a File"_s);
        QCOMPARE(filters, u"Quorvane Database (URL_L.TPS)"_s);
        QCOMPARE(file(window)->text(), u"/somewhere/old/URL_L.TPS"_s);
        QCOMPARE(std::filesystem::current_path(), m_test->directory().path());
        // The focus moves on to OK, so the chosen file can be confirmed with the keyboard straight
        // away.
        QCOMPARE(window->focusWidget(), window->findChild<QPushButton*>(u"okButton"_s));
    }

private:
    gui::ImportQUORVA* open() {
        auto* window = new gui::ImportQUORVA(m_test->context());
        window->start();
        return window;
    }
    static QLineEdit* file(QWidget* window) { return window->findChild<QLineEdit*>(u"fileName"_s); }

    // Returns the number of copied locations, or -1 if the run does not signal its end in ten
    // seconds. The spy is made before the click, and the signal has to arrive while wait() is
    // running.
    long runImport(gui::ImportQUORVA* window) {
        QSignalSpy ended(window, &gui::ImportQUORVA::importEnded);
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        if (!ended.wait(10000)) {
            return -1;
        }
        return ended.at(0).at(0).toLongLong();
    }

    std::vector<std::string> locations() {
        auto& table = m_session->locations();
        store::TableUse use(table);
        std::vector<std::string> rows;
        auto cursor = table.read({.key = store::LocationsKeys::K_Location});
        store::LocationsRecord r;
        while (cursor.next(r)) {
            rows.push_back(r.Location.str() + "|" + r.Description.str() + "|" + r.Category.str() + "|" +
                           std::to_string(r.Rating) + "|" + r.Keyword.str() + "|" + r.SiteInfo.str());
        }
        return rows;
    }

    // The session below uses this context's store, so it is declared after it and destroyed before
    // it.
    std::optional<test::GuiTestContext> m_test;
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestImportQUORVA)
#include "TestImportQUORVA.moc"
