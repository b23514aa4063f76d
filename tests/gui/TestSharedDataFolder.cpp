/*
 * Runs the export, import, link-check and options windows inside one process while separate `qv`
 * and backup programs start and end on the same data files. init() fills the folder through
 * m_desktop, a session that stays open for the whole test, and the test then notes the inode of
 * each log file. After a step done by one of the window helpers, logsKeptAfterQv() runs `qv list`,
 * compares the inodes and writes through m_desktop. That check also fails on a recorded message,
 * so a helper that provokes messages has to clear them before it returns.
 */
#include "gui/export/ExportMain.h"
#include "gui/import/ImportMain.h"
#include "gui/linkcheck/ValidateAllLinksWindow.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/Setup.h"
#include "store/Configuration.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"
#include "support/LoopbackHttpServer.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// Relative names: they are looked up in the current directory, which child processes inherit, so
// the windows, this test and the programs it runs all mean the same files.
const std::vector<std::string> dataFiles = {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS", "URL_Y.TPS"};

// The inode of a file, or 0 when it is not there: a log removed and made anew has another one.
ino_t inodeOf(const std::string& path) {
    // The empty braces zero the structure. Returning 0 for a missing file makes a removed log
    // differ from its noted inode, just as a recreated one normally does.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Runs a program to its end and returns its exit code. A program that cannot start, or is still
// running after 60 seconds, gives -1, which differs from the 0 the callers expect.
int runProgram(const char* program, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromUtf8(program), arguments);
    return process.waitForFinished(60000) ? process.exitCode() : -1;
}

} // namespace

// The desktop program's windows and `qv` on one data folder at the same time. Whatever a window
// does with files (file dialogs, link tests, import, export, backup, Options), a `qv` run that ends
// meanwhile must find the data files in use and leave their write-ahead logs alone.
class TestSharedDataFolder final : public QObject {
    Q_OBJECT
private slots:
    // The order matters: the session is built on the store of m_test, and the locations need the
    // server's address. cleanup() takes the three down in reverse.
    void init() {
        // A proxy set in the environment could draw the link checks away from the loopback server,
        // which would then record no request.
        unsetenv("http_proxy");
        m_test.emplace();
        m_server.emplace();
        // A request to this path gets no answer, so a link check on it is still pending when the
        // test cancels.
        m_server->route("/silent", {.neverAnswer = true});
        m_desktop.emplace(m_test->store());
        test::addCategory(*m_desktop, "Sites");
        // The query gives each location its own address: /silent?0 up to /silent?4.
        for (int i = 0; i < 5; ++i) {
            test::addLocation(*m_desktop, m_server->url("/silent") + "?" + std::to_string(i), "Page",
                              "Sites");
        }
        m_test->context().options() = store::loadOptions(*m_desktop, m_test->context().winIni());
        // The remembered choices are static and outlive a window, so they are emptied to keep
        // tests apart.
        gui::ExportMain::remembered() = {};
        const store::TableUse history(m_desktop->history());
        const store::TableUse fragments(m_desktop->catHtml());
        // Opens two more tables through the desktop session, because the test expects logs beside
        // all four data files. A failure here stops the test before its body runs.
        QVERIFY(m_desktop->history().ensureOpen() && m_desktop->catHtml().ensureOpen());
        std::ofstream("bookmarks.htm") << "<a href=\"https://imported.example/\">Imported</a>\n";
    }
    // Windows close first, since they were built on the context of m_test, and the session goes
    // before the store it uses.
    void cleanup() {
        gui::ExportMain::setFileChooser(nullptr);
        gui::ImportMain::setFileChooser(nullptr);
        test::closeTopLevelWindows();
        m_desktop.reset();
        m_server.reset();
        m_test.reset();
    }

    // The inodes are noted once, before the first round, so a log replaced at some step is noticed
    // by the check after it and not taken for the new normal. A 0 here means the log was missing
    // from the start, and the comparison would prove nothing.
    void qvRunsNeverRemoveTheLogsUnderTheOpenWindows() {
        for (const auto& file : dataFiles) {
            for (const char* suffix : {"-wal", "-shm"}) {
                const auto path = file + suffix;
                m_logs[path] = inodeOf(path);
                QVERIFY2(m_logs[path] != 0, path.c_str());
            }
        }
        // The second round repeats each step after all the others have run once, which catches
        // harm that one kind of step does to a later one.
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
            // The backup is a program of its own that opens and closes the data files. Its
            // relative target folder lies in the test directory, the child's working directory.
            QCOMPARE(runProgram(QV_VEMMORA, {u"--backup"_s, u"backup"_s}), 0);
            QVERIFY(logsKeptAfterQv("a backup"));
            saveOptions();
            QVERIFY(logsKeptAfterQv("Options, OK"));
        }
        QCOMPARE(m_test->fatalCount(), 0);
    }

private:
    // A `qv list` ends; the logs it found must still be the ones the windows use, and the windows
    // must still be able to write.
    bool logsKeptAfterQv(const char* after) {
        if (runProgram(QV_PROGRAM, {u"list"_s}) != 0) {
            qWarning("qv list failed after %s", after);
            return false;
        }
        for (const auto& [path, inode] : m_logs) {
            if (inodeOf(path) != inode) {
                qWarning("%s was removed after %s and a qv run", path.c_str(), after);
                return false;
            }
        }
        store::Configuration configuration(*m_desktop, m_test->context().winIni());
        // The step's name serves as the value. Neighbouring checks use different names, so reading
        // it back proves that this write arrived and not the one before.
        configuration.write("DoubleClickAction", after);
        return m_test->messages().captions().empty() && configuration.read("DoubleClickAction", "") == after;
    }

    // Opens the window's Browse dialog in the data folder and, while it lists the data files with
    // their types, lets a `qv` run end; then the dialog is cancelled.
    template <class Window> void browseInTheDataFolder() {
        auto* window = new Window(m_test->context());
        window->start();
        bool listed = false;
        bool keptMeanwhile = false;
        // click() below does not return while the modal dialog is open, so the work is queued
        // first and runs in the dialog's own event loop. The captured locals stay alive because
        // this function is still waiting in click().
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            dialog->setDirectory(QDir::currentPath());
            dialog->setViewMode(QFileDialog::Detail);
            auto* model = dialog->findChild<QFileSystemModel*>();
            // Column 2 of a QFileSystemModel is the file type. The model fills in the background,
            // so the index may be invalid or the text empty at first.
            const auto typeShown = [&] {
                const auto index = model->index(QDir::current().filePath(u"URLDATA.TPS"_s));
                return index.isValid() && !model->data(index.siblingAtColumn(2)).toString().isEmpty();
            };
            // The null test comes first, so typeShown() is not called without a model. qWaitFor()
            // keeps events running, which the model needs to deliver its entries.
            listed = model != nullptr && QTest::qWaitFor(typeShown, 10000);
            keptMeanwhile = logsKeptAfterQv("a file dialog showed the data folder");
            // Reached whether or not the listing worked, since without it the modal loop would go
            // on and click() would not return.
            dialog->reject();
        });
        // Window is a template parameter, so the compiler needs the word template to read
        // findChild<...> as a template call.
        window->template findChild<QPushButton*>(u"browseButton"_s)->click();
        // A failed QVERIFY leaves just this helper. The calling test goes on to its next line,
        // though it is already marked as failed.
        QVERIFY(listed);
        QVERIFY(keptMeanwhile);
        window->closeWindow();
    }

    void validateAndCancel() {
        // Queued before the window opens, so that the answer is ready whenever the question comes.
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        QPointer<gui::ProcessWindow> window = gui::ValidateAllLinksWindow::open(m_test->context());
        QVERIFY(window);
        // The spy must exist before the click. wait() counts just the signals that arrive while it
        // waits, so the end has to come through the event loop and not from within click().
        QSignalSpy finished(window.data(), &gui::ProcessWindow::finished);
        QTRY_VERIFY(!m_server->requests().empty());
        window->findChild<QPushButton*>(u"cancelButton"_s)->click();
        QVERIFY(finished.wait(10000));
        m_test->messages().clear();
    }

    void exportSites() {
        auto* window = new gui::ExportMain(m_test->context());
        window->start();
        window->findChild<QComboBox*>(u"fileName"_s)->setEditText(u"sites.htm"_s);
        // The export ends with an offer to launch the file; No keeps the test from opening it.
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        QSignalSpy ended(window, &gui::ExportMain::exportEnded);
        window->findChild<QPushButton*>(u"okButton"_s)->click();
        QVERIFY(ended.wait(10000));
        window->closeWindow();
        m_test->messages().clear();
    }

    // Reads the bookmarks.htm that init() wrote. Both rounds import the same file, so the second
    // one meets an address that the first has already brought in.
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

    void saveOptions() {
        // The window lives on the stack and is not started; clicking OK is enough to have the
        // options saved.
        gui::Setup setup(m_test->context());
        setup.findChild<QPushButton*>(u"okButton"_s)->click();
        m_test->messages().clear();
    }

    std::optional<test::GuiTestContext> m_test;
    std::optional<test::LoopbackHttpServer> m_server;
    // The desktop program's long-lived use of the data files, as its open windows hold them.
    std::optional<store::Session> m_desktop;
    // Log path to the inode it had before the first step.
    std::map<std::string, ino_t> m_logs;
};

QTEST_MAIN(TestSharedDataFolder)
#include "TestSharedDataFolder.moc"
