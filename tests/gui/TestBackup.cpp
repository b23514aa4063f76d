/*
 * Exercises backup and restore of the data files against a live store, partly by starting the
 * command-line program as a child process and partly by calling DataBackup and BackupWindow in
 * this process. The current directory is shared state: each test starts with it in the data
 * folder, so "." and bare file names mean that folder until a test moves elsewhere. Tests usually
 * fill the store in a short-lived session, copy or replace the files, then read the descriptions
 * back through the same store object. The child inherits the directory and the environment, so
 * both must be set before it starts.
 */
#include "gui/backup/BackupWindow.h"
#include "gui/backup/DataBackup.h"
#include "shell/PasswordHash.h"
#include "store/FormatUpgrade.h"
#include "store/Rekey.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;
using store::LocationsRecord;

namespace {

// Status holds the program's exit code, or -1 when the run did not finish, a value that no test
// expects.
struct Run {
    int status;
    QString output;
    QString errors;
};

// Blocks until the program ends and then collects both output channels. No working directory or
// environment is set on the process, so it takes over those of the test.
Run vemmora(const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromUtf8(QV_VEMMORA), arguments);
    // The limit is 60 seconds. The wait also returns false when the program could not be started,
    // and both cases become status -1 with empty texts.
    if (!process.waitForFinished(60000)) {
        return {-1, {}, {}};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Reads through a session of its own, so each call sees what the files hold at that moment. The
// request names the description key, so the result is in description order and can be compared
// with a sorted list: "Added later" comes before "Site 0001" even though it was stored last.
std::vector<std::string> descriptions(store::Store& store) {
    store::Session session(store);
    store::TableUse use(session.locations());
    store::ReadRequest<LocationsRecord> request;
    request.key = store::LocationsKeys::K_Description;
    auto cursor = session.locations().read(request);
    std::vector<std::string> found;
    for (LocationsRecord record; cursor.next(record);) {
        found.push_back(record.Description.str());
    }
    return found;
}

// Returns exactly 15 bytes, the length of the text "SQLite format 3" that opens an unencrypted
// SQLite file. The string starts out filled with NULs, so whatever a short file does not supply
// stays NUL.
std::string head(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(15, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

} // namespace

class TestBackup final : public QObject {
    Q_OBJECT
private slots:
    // The directory comes first because the store works on the files of the current directory. The
    // store is handed the error recorder by the third line, so the recorder has to exist by then.
    void init() {
        m_directory.emplace();
        m_errors.emplace();
        m_store.emplace(m_errors->errors);
    }
    // Runs in the reverse order of init: the store goes before the recorder it was given and
    // before the directory that holds its files.
    void cleanup() {
        m_store.reset();
        m_errors.reset();
        m_directory.reset();
    }

    // Backed up, changed, restored: the data is as it was at the backup, the copy still encrypted.
    void backupAndRestoreRoundTrip() {
        {
            // The inner block ends the session before the child process opens the same files.
            store::Session session(*m_store);
            test::addLocations(session, 3);
        }
        const auto folder = (m_directory->path() / "saved").string();
        const auto backedUp = vemmora({u"--backup"_s, QString::fromStdString(folder)});
        QCOMPARE(backedUp.status, 0);
        QVERIFY(backedUp.output.contains(u"URLDATA.TPS backed up into"_s));
        QVERIFY(std::filesystem::exists(folder + "/URL_C.TPS"));
        // The main file must not start with the plain SQLite header, which shows that the copy was
        // not decrypted on the way. URL_C.TPS is a plain SQLite file, so there the header is
        // expected.
        QVERIFY(head(folder + "/URLDATA.TPS") != "SQLite format 3");
        QCOMPARE(head(folder + "/URL_C.TPS"), "SQLite format 3");

        {
            store::Session session(*m_store);
            store::TableUse use(session.locations());
            LocationsRecord first;
            // Row 1 is "Site 0000", the first of the three added. It is fetched first because
            // remove takes the record as read, not just a row number.
            QCOMPARE(session.locations().fetchById(1, first), store::StoreResult::Ok);
            QCOMPARE(session.locations().remove(first), store::StoreResult::Ok);
            test::addLocation(session, "https://later.example/", "Added later", "Cat0");
        }
        QCOMPARE(descriptions(*m_store), (std::vector<std::string>{"Added later", "Site 0001", "Site 0002"}));

        // The store object stays open in this process while the child replaces the files, so the
        // next read also shows that an open store picks up the restored data.
        const auto restored = vemmora({u"--restore"_s, QString::fromStdString(folder)});
        QCOMPARE(restored.status, 0);
        QCOMPARE(descriptions(*m_store), (std::vector<std::string>{"Site 0000", "Site 0001", "Site 0002"}));
    }

    // The window's boxes name the folders: where the files went or came from, and which data
    // folder a restore replaces (the one given by --data, not the current directory).
    void theWindowNamesTheFoldersItWorksOn() {
        {
            store::Session session(*m_store);
            test::addLocations(session, 2);
        }
        // Taken before the directory changes below, so it keeps naming the data folder. The two
        // folders then differ, and a message built from the current directory would show the wrong
        // one.
        const auto data = QDir::currentPath();
        const auto saved = data + u"/saved"_s;
        std::filesystem::create_directory("elsewhere");
        std::filesystem::current_path("elsewhere");
        gui::BackupWindow window(gui::DataBackup(data.toStdString(), m_store->dataKey()));
        // Stands in for the folder dialog and gives the same folder for both backup and restore.
        window.setFolderChooser([&](QWidget*, const QString&) { return saved; });
        QStringList texts;
        QTimer answer;
        // The message boxes block backUp and restore in their own event loops, where the timer
        // still fires. Every 10 ms it looks for an open box, notes its text and presses Yes if the
        // box has that button, otherwise Ok.
        connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->button(box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok)->click();
            }
        });
        answer.start(10);
        window.backUp();
        window.restore();
        // The backup gives one box, its report. The restore gives two, the question and then the
        // report, so three texts are expected in this order.
        QCOMPARE(texts, (QStringList{
                            u"URLDATA.TPS, URL_C.TPS backed up into "_s + saved + u"."_s,
                            u"The data files in "_s + data + u" will be replaced by those in "_s + saved +
                                u". Continue?"_s,
                            u"URLDATA.TPS, URL_C.TPS restored from "_s + saved + u"."_s,
                        }));

        // Return on the question keeps the data files: the restore was not asked for twice.
        texts.clear();
        // The first handler would go on pressing Yes, so it is removed before the one that presses
        // Return is connected. The timer itself keeps running.
        disconnect(&answer, nullptr, nullptr, nullptr);
        connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        window.restore();
        // A single text means that the question was the only box: Return picked the default
        // button, and no report of a restore followed.
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts.front().endsWith(u"Continue?"_s));
    }

    // The data folder comes from --data; the backup folder's name from the current directory.
    void worksOnTheDataFolderItIsGiven() {
        {
            store::Session session(*m_store);
            test::addLocations(session, 2);
        }
        std::filesystem::create_directory("elsewhere");
        std::filesystem::current_path("elsewhere");
        // From inside "elsewhere", ".." is the data folder, while "saved" becomes elsewhere/saved.
        // The last check makes sure that no data file appeared directly in the current directory.
        const auto backedUp = vemmora({u"--data"_s, u".."_s, u"--backup"_s, u"saved"_s});
        QCOMPARE(backedUp.status, 0);
        QVERIFY(std::filesystem::exists("saved/URLDATA.TPS"));
        QVERIFY(!std::filesystem::exists("URLDATA.TPS"));
    }

    // The engine copies while another connection holds the file open and has written to it.
    void backupOfAFileInUse() {
        // This session stays open to the end of the test, so the backup and the restore both run
        // while the file is in use.
        store::Session session(*m_store);
        test::addLocations(session, 5);
        const gui::DataBackup backup(".", m_store->dataKey());
        const auto outcome = backup.backUp("copy");
        QVERIFY2(outcome.succeeded, outcome.error.c_str());
        QCOMPARE(outcome.copied, (std::vector<std::string>{"URLDATA.TPS", "URL_C.TPS"}));
        // The restore goes into an empty folder, not over the files that the session holds open.
        // The five records counted at the end are read from the original store.
        std::filesystem::create_directory("other");
        std::filesystem::current_path("other");
        const gui::DataBackup into(".", m_store->dataKey());
        QVERIFY(into.restore("../copy").succeeded);
        QCOMPARE(descriptions(*m_store).size(), std::size_t(5));
    }

    // A backup made on the store library's older format restores into the current one.
    void restoreOfABackupInTheOlderFormat() {
        {
            store::Session session(*m_store);
            test::addLocations(session, 2);
        }
        std::filesystem::create_directory("old-backup");
        for (const char* name : {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS"}) {
            std::filesystem::copy_file(test::testDataDir() / "store" / "v3-folder" / name,
                                       std::string("old-backup/") + name);
        }
        const gui::DataBackup backup(".", m_store->dataKey());
        const auto outcome = backup.restore("old-backup");
        QVERIFY2(outcome.succeeded, outcome.error.c_str());
        // The two sites added above are gone and the older backup's three records are there, with
        // the non-ASCII letters intact.
        QCOMPARE(descriptions(*m_store),
                 (std::vector<std::string>{"Example log-in", "Plain", "Ünïcode Fïles"}));
        QCOMPARE(store::storedFormatOf("URLDATA.TPS", m_store->dataKey()), store::StoredFormat::Current);
        // The restored file is in the current format, and no file with the .v4 suffix is left
        // beside it.
        QVERIFY(!std::filesystem::exists("URLDATA.TPS.v4"));
    }

    // A data file under a start-up password is backed up under its key, which the password gives.
    void backupOfAFileUnderTheStartUpPassword() {
        {
            store::Session session(*m_store);
            test::addLocations(session, 3);
        }
        // Options that ask for security and carry the password's hash make the next call put the
        // data file under a key that depends on the password.
        store::Options options;
        options.secure = 1;
        options.password = *shell::hashPassword("Open Sesame");
        QCOMPARE(store::keyDataFileAsOptionsSay(*m_store, options, "Open Sesame").status,
                 store::RekeyOutcome::Status::Rekeyed);
        // The child has no password in its environment yet, so it must exit with 1 and say why.
        const auto refused = vemmora({u"--backup"_s, u"saved"_s});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.errors.contains(u"protected by a start-up password"_s), qPrintable(refused.errors));
        // Set for one run only and removed straight after it, because the variable would otherwise
        // reach the child processes of later tests.
        qputenv("QUORVANE_PASSWORD", "Open Sesame");
        const auto backedUp = vemmora({u"--backup"_s, u"saved"_s});
        qunsetenv("QUORVANE_PASSWORD");
        QCOMPARE(backedUp.status, 0);
        // Opens the backup folder as a store in its own right. The password is case-sensitive:
        // "open sesame" must fail before "Open Sesame" unlocks the copy.
        store::Store saved(m_errors->errors, {.directory = "saved"});
        QVERIFY(!saved.unlock("open sesame"));
        QVERIFY(saved.unlock("Open Sesame"));
        QCOMPARE(descriptions(saved).size(), std::size_t(3));
    }

    // A backup made before a start-up password was set is not under the file's key now: refused
    // with the reason, and the data files stay as they are.
    void aBackupUnderAnotherKeyIsRefusedWithItsReason() {
        {
            store::Session session(*m_store);
            test::addLocations(session, 2);
        }
        // This backup is made before the key changes, so its files are under the earlier key while
        // the data files move to the new one.
        QCOMPARE(vemmora({u"--backup"_s, u"saved"_s}).status, 0);
        store::Options options;
        options.secure = 1;
        options.password = *shell::hashPassword("Open Sesame");
        QCOMPARE(store::keyDataFileAsOptionsSay(*m_store, options, "Open Sesame").status,
                 store::RekeyOutcome::Status::Rekeyed);
        qputenv("QUORVANE_PASSWORD", "Open Sesame");
        const auto run = vemmora({u"--restore"_s, u"saved"_s});
        qunsetenv("QUORVANE_PASSWORD");
        QCOMPARE(run.status, 1);
        QVERIFY2(run.errors.contains(u"made under another start-up password (or without one)"_s),
                 qPrintable(run.errors));
        // The new password still unlocks the data file and both records are there, so the refused
        // restore replaced nothing.
        QVERIFY(m_store->unlock("Open Sesame"));
        QCOMPARE(descriptions(*m_store).size(), std::size_t(2));
    }

    // Status 2 stands for a command line that cannot be used, status 1 for a valid request that
    // fails. No session is opened for these rows, since "nothing to back up" needs a folder
    // without data files.
    void failuresAreReported_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no folder") << QStringList{u"--backup"_s} << 2 << u"usage: vemmora"_s;
        QTest::newRow("unknown option") << QStringList{u"--copy"_s, u"x"_s} << 2 << u"usage: vemmora"_s;
        QTest::newRow("nothing to back up")
            << QStringList{u"--backup"_s, u"out"_s} << 1 << u"There are no data files"_s;
        QTest::newRow("missing data folder")
            << QStringList{u"--data"_s, u"missing"_s, u"--backup"_s, u"out"_s} << 1 << u"does not exist"_s;
        QTest::newRow("nothing to restore")
            << QStringList{u"--restore"_s, u"."_s} << 1 << u"No backup of the data files was found"_s;
    }
    void failuresAreReported() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        const auto run = vemmora(arguments);
        QCOMPARE(run.status, status);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    }

    // A damaged backup is refused and leaves the data as it was.
    void damagedBackupIsRefused() {
        {
            store::Session session(*m_store);
            test::addLocations(session, 2);
        }
        std::filesystem::create_directory("bad");
        // The stream is a temporary, closed at the end of the statement, so all 4096 bytes are on
        // disk before the child reads them.
        std::ofstream("bad/URLDATA.TPS", std::ios::binary) << std::string(4096, 'x');
        const auto run = vemmora({u"--restore"_s, u"bad"_s});
        QCOMPARE(run.status, 1);
        QCOMPARE(descriptions(*m_store).size(), std::size_t(2));
    }

private:
    // Optionals let init build each object anew for every test and data row. The order of
    // declaration matches the order of construction.
    std::optional<test::TestDirectory> m_directory;
    std::optional<test::RecordingErrors> m_errors;
    std::optional<store::Store> m_store;
};

QTEST_MAIN(TestBackup)
#include "TestBackup.moc"
