/*
 * Keeps one session open on the data files, as the desktop program does, while windows and the
 * command-line program work in the same folder. Two things are checked: the inodes of the "-wal"
 * and "-shm" files, which change when a log is removed and made anew, and the locks this process
 * holds. POSIX record locks are lost for the whole process when it closes any descriptor of the
 * file, so even a file dialog that opens a data file to learn its type matters. Modal dialogs are
 * answered by a timer set before the click that opens them.
 */
#include "gui/backup/BackupWindow.h"
#include "gui/export/ExportMain.h"
#include "gui/import/FavoritesImportWindow.h"
#include "gui/import/ImportMain.h"
#include "gui/import/ImportQUORVA.h"
#include "gui/linkcheck/ValidateAllLinksWindow.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsListMenu.h"
#include "gui/reports/ReportPreview.h"
#include "gui/reports/ReportProcedures.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/Setup.h"
#include "store/Configuration.h"
#include "store/HeldLocks.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"
#include "support/LoopbackHttpServer.h"
#include "support/MdiHost.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// The names are relative, as the tests run with the data folder as the current one. Adding "-wal"
// or "-shm" gives the names of a file's log files.
const std::vector<std::string> dataFiles = {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS", "URL_Y.TPS"};

// The inode of a file, or 0 when it is not there: a log removed and made anew has another one.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    // stat() opens no descriptor, so looking at a file this way cannot itself drop the locks being
    // tested.
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Whether this process holds its locks on a file.
bool holdsLocksOn(const std::string& path) {
    // A path that yields no file id counts as not locked.
    const auto file = store::fileIdOf(path);
    return file && store::lockedByThisProcess({*file}).contains(*file);
}

// Shows the data folder with its files' types in a file dialog, as a user browsing there would.
bool showTheDataFolderIn(QFileDialog* dialog) {
    dialog->setDirectory(QDir::currentPath());
    dialog->setViewMode(QFileDialog::Detail);
    // The model is a child of the dialog only when Qt draws the dialog itself; without it the
    // result is false.
    auto* model = dialog->findChild<QFileSystemModel*>();
    return model != nullptr &&
           QTest::qWaitFor(
               [&] {
                   // Column 2 of the model is the type. The model fills its rows in the
                   // background, so a text there means that the file has been looked at, which is
                   // the moment the test waits for.
                   const auto index = model->index(QDir::current().filePath(u"URLDATA.TPS"_s));
                   return index.isValid() && !model->data(index.siblingAtColumn(2)).toString().isEmpty();
               },
               10000);
}

// Answers the next modal dialog: a file dialog is shown the data folder and cancelled; a print
// dialog, which lists the home folder (here the data folder) for its file name, is browsed from
// and cancelled.
void browseTheDataFolderInTheNextDialog(bool& shown) {
    // The click that opens a modal dialog returns only when the dialog is closed. The timer is
    // therefore set first and fires inside the dialog's own event loop. It keeps a reference to
    // the flag, which must live until that click has returned.
    QTimer::singleShot(0, [&shown] {
        auto* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            shown = showTheDataFolderIn(files);
            files->reject();
        } else if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
            // The print dialog has a file model of its own for the file name entry, and that model
            // has to list the data files too.
            auto* names = print->findChild<QFileSystemModel*>();
            const bool listed =
                names != nullptr &&
                QTest::qWaitFor(
                    [&] {
                        const auto index = names->index(QDir::current().filePath(u"URLDATA.TPS"_s));
                        return index.isValid() && !names->data(index.siblingAtColumn(2)).toString().isEmpty();
                    },
                    10000);
            bool browsed = false;
            // The dialog's browse button opens a file dialog on top and blocks in turn, so its
            // answer is set up by the same function before the click. The local flag outlives that
            // click.
            browseTheDataFolderInTheNextDialog(browsed);
            print->findChild<QAbstractButton*>(u"fileBrowser"_s)->click();
            shown = listed && browsed;
            print->reject();
        }
    });
}

int runProgram(const char* program, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromUtf8(program), arguments);
    // Gives -1 when the program did not start or did not end within 60 seconds, so comparing with
    // 0 covers these cases as well as an exit code for failure.
    return process.waitForFinished(60000) ? process.exitCode() : -1;
}

} // namespace

// The desktop program's windows and `qv` on one data folder at the same time. Whatever a window
// does with files (file dialogs, link tests, import, export, backup, Options), a `qv` run that ends
// meanwhile must find the data files in use and leave their write-ahead logs alone.
class TestSharedDataFolder final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // A proxy from the environment would take the link requests away from the loopback server.
        unsetenv("http_proxy");
        m_test.emplace();
        // Kept because one chooser test points HOME at the data folder for a while; cleanup() puts
        // it back.
        m_home = qgetenv("HOME");
        m_server.emplace();
        // This address gives no answer, so a link test on it is still running when
        // validateAndCancel() presses Cancel.
        m_server->route("/silent", {.neverAnswer = true});
        m_desktop.emplace(m_test->store());
        test::addCategory(*m_desktop, "Sites");
        // The number at the end makes five different addresses, from ?0 to ?4.
        // locksDroppedOnPurposeCostNothing() counts on these five.
        for (int i = 0; i < 5; ++i) {
            test::addLocation(*m_desktop, m_server->url("/silent") + "?" + std::to_string(i), "Page",
                              "Sites");
        }
        m_test->context().options() = store::loadOptions(*m_desktop, m_test->context().winIni());
        // The remembered export settings are shared by the whole process, so they are reset for
        // each test.
        gui::ExportMain::remembered() = {};
        // rememberTheLogs() requires log files beside all four data files, so the tables not yet
        // touched by the helpers above are opened here.
        const store::TableUse history(m_desktop->history());
        const store::TableUse fragments(m_desktop->catHtml());
        QVERIFY(m_desktop->history().ensureOpen() && m_desktop->catHtml().ensureOpen());
        std::ofstream("bookmarks.htm") << "<a href=\"https://imported.example/\">Imported</a>\n";
    }
    void cleanup() {
        // The log function refers to a vector local to the test, which is gone by now, so it is
        // taken off before anything else can report.
        store::HeldLocks::ofThisProcess().setLog(nullptr);
        qputenv("HOME", m_home);
        if (m_host) {
            // The context is told to forget the host before the host is destroyed.
            m_test->context().setHost(nullptr);
            m_host.reset();
        }
        gui::ExportMain::setFileChooser(nullptr);
        gui::ImportMain::setFileChooser(nullptr);
        // Windows left open by a failed check still use the session and the context, so they are
        // closed before both go.
        test::closeTopLevelWindows();
        m_desktop.reset();
        m_server.reset();
        m_test.reset();
    }

    void qvRunsNeverRemoveTheLogsUnderTheOpenWindows() {
        // The inodes are taken once, before both rounds, so each step is measured against the logs
        // that were there at the start.
        rememberTheLogs();
        for (int round = 0; round < 2; ++round) {
            browseInTheDataFolder<gui::ExportMain>();
            QVERIFY(logsKeptAfterQv("the export window's file dialog"));
            browseInTheDataFolder<gui::ImportMain>();
            QVERIFY(logsKeptAfterQv("the import window's file dialog"));
            validateAndCancel();
            QVERIFY(logsKeptAfterQv("Validate All Links, cancelled"));
            exportSites();
            QVERIFY(logsKeptAfterQv("an export"));
            importBookmarks();
            QVERIFY(logsKeptAfterQv("an import"));
            // The backup runs as a separate program, so it is a further process that opens and
            // closes the data files in use.
            QCOMPARE(runProgram(QV_VEMMORA, {u"--backup"_s, u"backup"_s}), 0);
            QVERIFY(logsKeptAfterQv("a backup"));
            saveOptions();
            QVERIFY(logsKeptAfterQv("Options, OK"));
        }
        QCOMPARE(m_test->fatalCount(), 0);
    }

    // Every chooser and file tree of the program shown on the data folder in use: afterwards the
    // program still holds its locks on every data file and its log, without having to take them again.
    void everyChooserAndFileTreeLeavesTheLocksHeld() {
        std::vector<std::string> told;
        store::HeldLocks::ofThisProcess().setLog([&](const std::string& text) { told.push_back(text); });
        rememberTheLogs();
        m_host.emplace();
        m_test->context().setHost(&*m_host);
        // Makes the report procedure known that openReportPreview() opens by name.
        gui::registerReportProcedures(m_test->context().procedures());
        // Serves the choosers opened by a button; the flag stays false if no dialog came up or the
        // data files were not listed in time.
        const auto browseWith = [](QAbstractButton* button) {
            bool shown = false;
            browseTheDataFolderInTheNextDialog(shown);
            button->click();
            return shown;
        };
        // Each entry has a name for the failure text and a function that tells whether its chooser
        // was really shown, so a dialog that did not open cannot pass as harmless.
        const std::vector<std::pair<const char*, std::function<bool()>>> choosers = {
            {"import", [&] { return browseInWindow<gui::ImportMain>(); }},
            {"export", [&] { return browseInWindow<gui::ExportMain>(); }},
            {"import from the older database", [&] { return browseInWindow<gui::ImportQUORVA>(); }},
            {"report as PDF",
             [&] { return browseWith(openReportPreview()->findChild<QPushButton*>(u"pdfButton"_s)); }},
            {"report print dialog",
             [&] {
                 // The print dialog lists the home folder, so HOME is the data folder while this
                 // dialog is open and is put back right after it.
                 qputenv("HOME", QDir::currentPath().toLocal8Bit());
                 const bool shown =
                     browseWith(openReportPreview()->findChild<QPushButton*>(u"printButton"_s));
                 qputenv("HOME", m_home);
                 return shown;
             }},
            {"backup",
             [&] {
                 gui::BackupWindow backup(gui::DataBackup(".", m_test->store().dataKey()));
                 return browseWith(backup.findChild<QPushButton*>(u"backUpButton"_s));
             }},
            {"the list's export",
             [&] {
                 auto* browse = new gui::LocationsBrowse(m_test->context());
                 browse->start();
                 bool shown = false;
                 // This export starts from a menu action and not from a button, so browseWith()
                 // does not fit and the same steps are written out.
                 browseTheDataFolderInTheNextDialog(shown);
                 browse->listMenu()->findChild<QAction*>(u"exportText"_s)->trigger();
                 browse->closeWindow();
                 return shown;
             }},
            {"favorites",
             [&] {
                 // The data folder is given as the favorites folder, so the import walks over the
                 // data files themselves.
                 m_test->context().settings().favorites = QDir::currentPath().toStdString();
                 m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
                 auto* window = gui::FavoritesImportWindow::open(m_test->context());
                 // The spy is used only while the window is still reading. If the reading had
                 // already ended, the signal would not come again and the wait would last its full
                 // ten seconds.
                 if (window != nullptr && window->isReading()) {
                     QSignalSpy read(window, &gui::FavoritesWindow::favoritesRead);
                     read.wait(10000);
                 }
                 const bool shown = window != nullptr;
                 if (window != nullptr) {
                     window->closeWindow();
                 }
                 m_test->messages().clear();
                 return shown;
             }},
            {"options",
             [&] {
                 // No chooser is opened here, so the result is simply true; the lock checks after
                 // it are what counts.
                 saveOptions();
                 return true;
             }},
        };
        // The locks are checked after every single chooser, not once at the end, so a failure
        // names the one that lost them. Four files with their "-shm" files make eight paths each
        // time.
        for (const auto& [chooser, open] : choosers) {
            QVERIFY2(open(), chooser);
            for (const auto& file : dataFiles) {
                for (const auto& path : {file, file + "-shm"}) {
                    QVERIFY2(holdsLocksOn(path), (path + " after " + chooser).c_str());
                }
            }
        }
        QVERIFY(logsKeptAfterQv("every chooser"));
        // A line in this log would mean that locks had been found missing, even if they were held
        // again by the time of the checks above.
        QVERIFY2(told.empty(), told.empty() ? "" : told.front().c_str());
    }

    // Locks dropped on purpose (a file opened and closed), then `qv` runs and the desktop program
    // writes: nothing is damaged, nothing lost, and the log says so once.
    void locksDroppedOnPurposeCostNothing() {
        std::vector<std::string> told;
        store::HeldLocks::ofThisProcess().setLog([&](const std::string& text) { told.push_back(text); });
        for (int round = 0; round < 2; ++round) {
            for (const auto& file : dataFiles) {
                // Opening a file and closing it again is enough to lose the locks the process took
                // on it through another descriptor.
                for (const auto& path : {file, file + "-shm"}) {
                    ::close(::open(path.c_str(), O_RDONLY));
                }
            }
            // The first run only reads and ends, the next two write, and then the desktop session
            // writes to the same tables, all after the locks were dropped.
            QCOMPARE(runProgram(QV_PROGRAM, {u"list"_s}), 0);
            QCOMPARE(runProgram(QV_PROGRAM, {u"category"_s, u"add"_s, u"From qv %1"_s.arg(round)}), 0);
            QCOMPARE(runProgram(QV_PROGRAM, {u"add"_s, u"https://qv.example/%1"_s.arg(round), u"--category"_s,
                                             u"Sites"_s}),
                     0);
            test::addCategory(*m_desktop, "From the desktop " + std::to_string(round));
            test::addLocation(*m_desktop, "https://desktop.example/" + std::to_string(round), "Page",
                              "Sites");
        }
        // Locks were dropped on eight paths in each of two rounds, yet a single line is expected.
        QCOMPARE(told.size(), std::size_t(1));
        QVERIFY(m_test->messages().captions().empty());
        // The desktop session ends here, so the check and the counts below come from others: a
        // separate program and then a new session.
        m_desktop.reset();
        QCOMPARE(runProgram(QV_PROGRAM, {u"check-store"_s}), 0);
        store::Session after(m_test->store());
        const store::TableUse use(after.locations());
        // Five locations come from init(). Each of the two rounds adds one through qv and one
        // through the desktop session, which makes four more.
        QCOMPARE(after.locations().count({}), 5 + 4);
        const store::TableUse categories(after.categories());
        // One category, Sites, comes from init(); the two rounds add two each.
        QCOMPARE(after.categories().count({}), 1 + 4);
    }

private:
    void rememberTheLogs() {
        m_logs.clear();
        for (const auto& file : dataFiles) {
            for (const char* suffix : {"-wal", "-shm"}) {
                const auto path = file + suffix;
                m_logs[path] = inodeOf(path);
                // A missing file would be remembered as 0 and would later compare equal to a file
                // still missing, so it is refused here.
                QVERIFY2(m_logs[path] != 0, path.c_str());
            }
        }
    }

    gui::ReportPreview* openReportPreview() {
        // A preview that is already open is used again, so the PDF and the print entry work on the
        // same window. The result is null if none appears within ten seconds.
        if (m_host->window<gui::ReportPreview>() == nullptr) {
            m_test->context().openProcedure("PrintURL:K_Location");
            QTest::qWaitFor([&] { return m_host->window<gui::ReportPreview>() != nullptr; }, 10000);
        }
        return m_host->window<gui::ReportPreview>();
    }

    template <class Window> bool browseInWindow() {
        auto* window = new Window(m_test->context());
        window->start();
        bool shown = false;
        // The answer has to be set up before the click below, which returns only when the dialog
        // has been closed.
        browseTheDataFolderInTheNextDialog(shown);
        window->template findChild<QPushButton*>(u"browseButton"_s)->click();
        window->closeWindow();
        return shown;
    }

    // A `qv list` ends; the logs it found must still be the ones the windows use, and the windows
    // must still be able to write.
    bool logsKeptAfterQv(const char* after) {
        if (runProgram(QV_PROGRAM, {u"list"_s}) != 0) {
            qWarning("qv list failed after %s", after);
            return false;
        }
        for (const auto& [path, inode] : m_logs) {
            // A log that is gone gives 0 and one made anew gives another inode, so both cases are
            // caught.
            if (inodeOf(path) != inode) {
                qWarning("%s was removed after %s and a qv run", path.c_str(), after);
                return false;
            }
        }
        // The write goes through the long-lived session, which would fail or lose its data if its
        // log had been replaced under it.
        store::Configuration configuration(*m_desktop, m_test->context().winIni());
        // The name of the step is the value written. Neighbouring steps have different names, so
        // reading it back shows this write and not the one before.
        configuration.write("DoubleClickAction", after);
        // Any message still shown counts as a failure, which is why the helpers below clear the
        // messages of their own windows when they end.
        return m_test->messages().captions().empty() && configuration.read("DoubleClickAction", "") == after;
    }

    // Opens the window's Browse dialog in the data folder and, while it lists the data files with
    // their types, lets a `qv` run end; then the dialog is cancelled.
    template <class Window> void browseInTheDataFolder() {
        auto* window = new Window(m_test->context());
        window->start();
        // The results are kept in flags and checked after the click. A failed QVERIFY inside the
        // timer's function would leave only that function, with the dialog still open.
        bool listed = false;
        bool keptMeanwhile = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            dialog->setDirectory(QDir::currentPath());
            dialog->setViewMode(QFileDialog::Detail);
            auto* model = dialog->findChild<QFileSystemModel*>();
            const auto typeShown = [&] {
                const auto index = model->index(QDir::current().filePath(u"URLDATA.TPS"_s));
                return index.isValid() && !model->data(index.siblingAtColumn(2)).toString().isEmpty();
            };
            // The test for null comes first because typeShown uses the model without looking.
            listed = model != nullptr && QTest::qWaitFor(typeShown, 10000);
            // The qv run ends while the dialog is still open on the data folder, the moment at
            // which lost locks would let it remove the logs.
            keptMeanwhile = logsKeptAfterQv("a file dialog showed the data folder");
            dialog->reject();
        });
        window->template findChild<QPushButton*>(u"browseButton"_s)->click();
        QVERIFY(listed);
        QVERIFY(keptMeanwhile);
        window->closeWindow();
    }

    void validateAndCancel() {
        // The answer is queued before open(), so that it is ready if the window asks before it
        // starts.
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        QPointer<gui::ProcessWindow> window = gui::ValidateAllLinksWindow::open(m_test->context());
        QVERIFY(window);
        QSignalSpy finished(window.data(), &gui::ProcessWindow::finished);
        // Cancel is pressed only after the server has received a request, so it meets a link test
        // that is really under way.
        QTRY_VERIFY(!m_server->requests().empty());
        window->findChild<QPushButton*>(u"cancelButton"_s)->click();
        QVERIFY(finished.wait(10000));
        m_test->messages().clear();
    }

    void exportSites() {
        // The type is set before the window is made, so that the new window starts with it.
        gui::ExportMain::remembered().type = "HTML - Table";
        auto* window = new gui::ExportMain(m_test->context());
        window->start();
        window->findChild<QComboBox*>(u"fileName"_s)->setEditText(u"sites.htm"_s);
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        // The spy is connected before the click, because the export may already be running when
        // the click returns.
        QSignalSpy ended(window, &gui::ExportMain::exportEnded);
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        QVERIFY(ended.wait(10000));
        window->closeWindow();
        m_test->messages().clear();
    }

    // Imports the one link of the file that init() wrote; the second round reads the same file
    // again.
    void importBookmarks() {
        auto* window = new gui::ImportMain(m_test->context());
        window->start();
        window->findChild<QComboBox*>(u"fileName"_s)->setEditText(u"bookmarks.htm"_s);
        QSignalSpy ended(window, &gui::ImportMain::importEnded);
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        QVERIFY(ended.wait(10000));
        window->closeWindow();
        m_test->messages().clear();
    }

    // OK is pressed with nothing changed, which is enough to make the window store its options in
    // the shared file.
    void saveOptions() {
        gui::Setup setup(m_test->context());
        setup.findChild<QPushButton*>(u"okButton"_s)->click();
        m_test->messages().clear();
    }

    // The members are destroyed in reverse order, so the session and the server go before the
    // context even without cleanup().
    std::optional<test::GuiTestContext> m_test;
    std::optional<test::LoopbackHttpServer> m_server;
    // The desktop program's long-lived use of the data files, as its open windows hold them.
    std::optional<store::Session> m_desktop;
    std::optional<test::MdiHost> m_host;
    QByteArray m_home;
    // Maps each log file's path to the inode it had when rememberTheLogs() ran.
    std::map<std::string, ino_t> m_logs;
};

QTEST_MAIN(TestSharedDataFolder)
#include "TestSharedDataFolder.moc"
