/*
 * Runs the whole program start in-process through gui::runProgram, in a fresh directory for each
 * test, and judges it by exit status, POSITION.INI and the data file. A test must arrange the
 * closing of the frame before the frame opens, so it does this from a StartupOptions callback:
 * registerProcedures where no password is asked, passwordPrompt where one is. Maximize under Main
 * then tells the outcomes apart: "No" after a frame has opened and closed, empty when none
 * appeared. The fatal start runs in a child process, because there the exit code itself is under
 * test.
 */
#include "gui/shell/Main.h"
#include "gui/shell/Startup.h"
#include "shell/ConfigPaths.h"
#include "shell/IniFile.h"
#include "shell/PasswordHash.h"
#include "store/Configuration.h"
#include "store/Rekey.h"
#include "store/StoreKey.h"
#include "support/GuiTestContext.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <iterator>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// Closes the frame once it shows; the start may run events before it does (a progress window).
void closeFrameSoon() {
    // The zero-delay timer only queues the work: it runs when an event loop next turns, after the
    // callback that asked for it has returned.
    QTimer::singleShot(0, qApp, [] {
        for (auto* window : QApplication::topLevelWidgets()) {
            // A frame that exists but is not shown yet is passed over, so the close reaches it
            // only after the start has shown it.
            if (auto* frame = qobject_cast<gui::Main*>(window); frame != nullptr && frame->isVisible()) {
                frame->close();
                return;
            }
        }
        // No visible frame yet, so another pass is queued. This repeats until one is found; call
        // it only for a start that is expected to reach the frame.
        closeFrameSoon();
    });
}

// Binary mode keeps the bytes as they are, so two results can prove a file unchanged. A file that
// cannot be opened gives an empty string.
std::string fileContents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns the startup password on in the stored options, keeping only its hash. The session and
// store are local, so they are gone before the caller starts the program on the same files.
void storeStartupPassword(const std::string& password) {
    test::RecordingErrors errors;
    store::Store store(errors.errors);
    store::Session session(store);
    store::Options options;
    options.secure = 1;
    options.password = *shell::hashPassword(password);
    store::saveOptions(session, shell::IniFile(shell::winIniPath()), options);
}

} // namespace

class TestStartup final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The directory comes first and goes last in cleanup(), so the recorder lives wholly
        // within it.
        m_directory.emplace();
        m_messages.emplace();
        m_fatal = 0;
    }
    void cleanup() {
        m_messages.reset();
        m_directory.reset();
    }

    // A first start in an empty directory: the frame opens; its close ends the program, which
    // leaves the data files and POSITION.INI behind.
    void startsAndEndsInAnEmptyDirectory() {
        auto options = startupOptions();
        bool asked = false;
        options.passwordPrompt = [&asked](gui::ProgramContext&) {
            asked = true;
            return std::string();
        };
        // No password is expected, so the prompt cannot schedule the closing; this hook does it
        // instead.
        options.registerProcedures = [](gui::ProgramContext&) { closeFrameSoon(); };
        QCOMPARE(gui::runProgram(options), 0);
        QVERIFY(!asked);
        QVERIFY(std::filesystem::exists("URLDATA.TPS"));
        const shell::IniFile positions("POSITION.INI");
        QCOMPARE(positions.read("__Dont_Touch_Me__", "Sectors"), "1");
        QCOMPARE(positions.read("Main", "Maximize"), "No");
        QCOMPARE(m_fatal, 0);
    }

    // With --data-home the data files and POSITION.INI are in the data home, made at the first start;
    // the current directory stays as it was.
    void keepsItsFilesInTheDataFolder() {
        int status = -1;
        const auto home = gui::chooseDataFolder({u"quorvane"_s, u"--data-home"_s}, status);
        QVERIFY(home);
        QCOMPARE(*home, m_directory->path() / "xdg-data" / "quorvane");
        auto options = startupOptions();
        options.dataDirectory = *home;
        options.registerProcedures = [](gui::ProgramContext&) { closeFrameSoon(); };
        QCOMPARE(gui::runProgram(options), 0);
        QVERIFY(std::filesystem::exists(*home / "URLDATA.TPS"));
        QCOMPARE(shell::IniFile(*home / "POSITION.INI").read("Main", "Maximize"), "No");
        QVERIFY(!std::filesystem::exists("URLDATA.TPS"));
        QVERIFY(!std::filesystem::exists("POSITION.INI"));

        // An empty result means that the program should end with the status given, not that
        // something failed: a surplus argument gives 2, a plain request for help gives 0.
        QVERIFY(!gui::chooseDataFolder({u"quorvane"_s, u"--data"_s, u"."_s, u"extra"_s}, status));
        QCOMPARE(status, 2);
        QVERIFY(!gui::chooseDataFolder({u"quorvane"_s, u"--help"_s}, status));
        QCOMPARE(status, 0);
    }

    void passwordAccepted() {
        storeStartupPassword("Open Sesame");
        auto options = startupOptions();
        // The prompt comes before the frame, which makes it the place to queue the closing as well
        // as to answer.
        options.passwordPrompt = [](gui::ProgramContext&) {
            closeFrameSoon();
            return std::string("Open Sesame");
        };
        QCOMPARE(gui::runProgram(options), 0);
        QCOMPARE(shell::IniFile("POSITION.INI").read("Main", "Maximize"), "No");
        // The start that accepted the password put the data file under it.
        QCOMPARE(store::keyKindOf("URLDATA.TPS"), store::KeyKind::Password);
    }

    // A data file under the password asks for it before anything opens, once; a wrong one ends the
    // program as a refused password does, changing nothing.
    void aDataFileUnderThePasswordOpensOnlyWithIt() {
        storeStartupPassword("Open Sesame");
        {
            // The block ends the store's hold on the data file before its bytes are read and the
            // program opens it.
            test::RecordingErrors errors;
            store::Store store(errors.errors);
            store::Options wanted;
            wanted.secure = 1;
            wanted.password = *shell::hashPassword("Open Sesame");
            QCOMPARE(store::keyDataFileAsOptionsSay(store, wanted, "Open Sesame").status,
                     store::RekeyOutcome::Status::Rekeyed);
        }
        const auto before = fileContents("URLDATA.TPS");
        auto refused = startupOptions();
        // Differs from the stored password only in case, which must be enough for a refusal.
        refused.passwordPrompt = [](gui::ProgramContext&) { return std::string("open sesame"); };
        QCOMPARE(gui::runProgram(refused), 0);
        QCOMPARE(shell::IniFile("POSITION.INI").read("Main", "Maximize"), "");
        QVERIFY(m_messages->shown().empty());
        QCOMPARE(fileContents("URLDATA.TPS"), before);

        // A counter, since a flag could not tell one prompt from two.
        int asked = 0;
        auto accepted = startupOptions();
        accepted.passwordPrompt = [&asked](gui::ProgramContext&) {
            ++asked;
            closeFrameSoon();
            return std::string("Open Sesame");
        };
        QCOMPARE(gui::runProgram(accepted), 0);
        QCOMPARE(asked, 1);
        QCOMPARE(shell::IniFile("POSITION.INI").read("Main", "Maximize"), "No");
        QCOMPARE(store::keyKindOf("URLDATA.TPS"), store::KeyKind::Password);
    }

    // A refused password ends the program normally, without a message and without the frame.
    void passwordRefused() {
        storeStartupPassword("Open Sesame");
        auto options = startupOptions();
        options.passwordPrompt = [](gui::ProgramContext&) { return std::string("open sesame"); };
        QCOMPARE(gui::runProgram(options), 0);
        const shell::IniFile positions("POSITION.INI");
        // Sectors is written even when the password is refused, so POSITION.INI exists either way
        // and only the empty Maximize below shows that no frame opened.
        QCOMPARE(positions.read("__Dont_Touch_Me__", "Sectors"), "1");
        QCOMPARE(positions.read("Main", "Maximize"), "");
        QVERIFY(m_messages->shown().empty());
        QCOMPARE(m_fatal, 0);
    }

    // A fatal message ends the process at once: its status says so and POSITION.INI stays unwritten.
    void fatalMessageEndsTheProcess() {
        {
            // The inner block closes the stream, so that all 8192 bytes are on disk before the
            // child process looks at them.
            std::ofstream broken("URLDATA.TPS", std::ios::binary);
            broken << std::string(8192, 'x');
        }
        QProcess probe;
        probe.setWorkingDirectory(QString::fromStdString(m_directory->path().string()));
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        probe.setProcessEnvironment(environment);
        probe.start(QString::fromUtf8(QV_FATAL_PROBE), {});
        // This also fails when the probe could not be started, not only when it runs longer than a
        // minute.
        QVERIFY(probe.waitForFinished(60000));
        const auto output = QString::fromUtf8(probe.readAllStandardOutput());
        // An exit code means something only after a normal exit, so this is checked first.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 3);
        QVERIFY2(output.contains(u"File Access Error: File (URLDATA.TPS) could not be opened."_s),
                 qPrintable(output));
        QVERIFY(output.trimmed().endsWith(u"  Press OK to end this application"_s));
        QVERIFY(!std::filesystem::exists("POSITION.INI"));
    }

private:
    // Counts fatal messages instead of ending the process, which would take the test run with it.
    // The callback holds this object's address, so the options must not outlive the test.
    gui::StartupOptions startupOptions() {
        gui::StartupOptions options;
        options.terminate = [this](const shell::MessageBoxRequest&) { ++m_fatal; };
        return options;
    }

    std::optional<test::TestDirectory> m_directory;
    std::optional<test::MessageRecorder> m_messages;
    int m_fatal = 0;
};

QTEST_MAIN(TestStartup)
#include "TestStartup.moc"
