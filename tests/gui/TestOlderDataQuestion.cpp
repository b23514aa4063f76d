/*
 * Checks the two ways data files in an older format are brought over. offerOlderDataCopy() asks
 * first and may need the owner password; the tests write such files into the current folder, queue
 * the answer in the context, make the call and compare the recorded messages and the files left
 * behind. bringStoreToCurrentFormat() asks nothing and shows a progress window, which an event
 * filter on the application observes. Answers and password prompts must be in place before the
 * call, since they are used during it.
 */
#include "gui/shell/OlderDataQuestion.h"
#include "gui/shell/StoreFormatProgress.h"
#include "store/FormatUpgrade.h"
#include "store/Table.h"
#include "support/GuiTestContext.h"
#include "support/OlderDataFixtures.h"
#include "tps/FormatProbe.h"

#include <QProgressDialog>
#include <QtTest>

#include <optional>

using namespace qv;
using namespace Qt::StringLiterals;

class TestOlderDataQuestion final : public QObject {
    Q_OBJECT
private slots:
    void init() { m_test.emplace(); }
    void cleanup() {
        // The prompt is set through a free function and outlives the test that set it, and one of
        // the lambdas refers to local variables, so it is taken out after each test.
        gui::setOwnerPasswordPrompt(nullptr);
        m_test.reset();
    }

    void nothingIsAskedInAFolderOfTheNewFormat() {
        {
            // Adding a category leaves a data file in the current format in the folder. The inner
            // block ends the session before the offer looks at the files.
            store::Session session(m_test->store());
            test::addCategory(session, "News");
        }
        gui::offerOlderDataCopy(m_test->context());
        QVERIFY(m_test->messages().shown().empty());
    }

    void yesCopiesTheFilesAndTellsWhatCameOver() {
        // Written with the default owner password, so the copy can open the files without a
        // prompt.
        writeFolder(store::defaultOwnerPassword());
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        gui::offerOlderDataCopy(m_test->context());
        const auto shown = m_test->messages().shown();
        QCOMPARE(m_test->messages().captions(),
                 (std::vector<std::string>{"Older Data Files", "Data Files Copied"}));
        QCOMPARE(
            shown[0].text,
            "The data files in this folder are from an older version. Copy them into the new format now?");
        QCOMPARE(shown[0].buttons, shell::MessageButtons::YesNo);
        // The counts follow from writeFolder(): one location, one configuration entry and one
        // category, but no category HTML and no history, which are still listed with 0.
        QCOMPARE(shown[1].text, "The data files were copied into the new format.\n\n"
                                "Locations: 1 records copied\nConfiguration: 1 records copied\n"
                                "Categories: 1 records copied\nCategory HTML: 0 records copied\n"
                                "History: 0 records copied\n\nThe old files were kept as URLDATA.TPS.old, "
                                "URL_C.TPS.old, URL_H.TPS.old and URL_Y.TPS.old.");
        QCOMPARE(locationCount(), 1);
    }

    void noLeavesTheFilesAsTheyAre() {
        writeFolder(store::defaultOwnerPassword());
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        gui::offerOlderDataCopy(m_test->context());
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Older Data Files"});
        // Refusing must leave the old file in place: it still probes as the older encrypted format
        // with the same password, and no .old file has appeared.
        QCOMPARE(tps::probeFile("URLDATA.TPS", store::defaultOwnerPassword()),
                 tps::FileFormat::OlderEncrypted);
        QVERIFY(!std::filesystem::exists("URLDATA.TPS.old"));
    }

    void anotherOwnerPasswordIsAskedFor() {
        writeFolder("older owner");
        int asked = 0;
        // The first call gives a wrong password and the second the right one. Two calls in all
        // show that a wrong password leads to another question and that a right one ends the
        // asking.
        gui::setOwnerPasswordPrompt(
            [&](QWidget*) -> std::optional<std::string> { return ++asked == 1 ? "not it" : "older owner"; });
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        gui::offerOlderDataCopy(m_test->context());
        QCOMPARE(asked, 2);
        QCOMPARE(m_test->messages().captions(),
                 (std::vector<std::string>{"Older Data Files", "Data Files Copied"}));
        QCOMPARE(locationCount(), 1);
    }

    void cancellingThePasswordCopiesNothing() {
        writeFolder("older owner");
        // An optional without a value stands for a cancelled prompt, which is different from
        // giving a password that does not fit. The copy is then reported as not done.
        gui::setOwnerPasswordPrompt([](QWidget*) { return std::optional<std::string>(); });
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        gui::offerOlderDataCopy(m_test->context());
        QCOMPARE(m_test->messages().captions(),
                 (std::vector<std::string>{"Older Data Files", "Data Files Not Copied"}));
        QVERIFY(!std::filesystem::exists("URLDATA.TPS.old"));
    }

    void aFileOfTheEarlierStoreLibraryIsCopiedBehindAProgressWindow() {
        for (const char* name : {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS"}) {
            m_test->directory().copyFixture(std::string("store/v3-folder/") + name);
        }
        ShownProgress shown;
        // A filter on the application object sees the events of all widgets on this thread, so it
        // catches a progress window that opens and closes within the call below, where the test
        // could not look for it.
        qApp->installEventFilter(&shown);
        gui::bringStoreToCurrentFormat(m_test->context());
        qApp->removeEventFilter(&shown);
        // Three files were laid out, yet just one progress window may show.
        QCOMPARE(shown.titles, QStringList{u"Copying Data File"_s});
        QVERIFY2(shown.label.contains(u"kept as URLDATA.TPS.v3"_s), qPrintable(shown.label));
        QCOMPARE(store::storedFormatOf("URLDATA.TPS", m_test->store().dataKey()),
                 store::StoredFormat::Current);
        QCOMPARE(locationCount(), 3);
        QVERIFY(m_test->messages().shown().empty());

        // Once copied, nothing shows.
        ShownProgress again;
        // The second run finds the files already in the current format, so the new recorder has to
        // stay empty.
        qApp->installEventFilter(&again);
        gui::bringStoreToCurrentFormat(m_test->context());
        qApp->removeEventFilter(&again);
        QVERIFY(again.titles.isEmpty());
    }

private:
    // The progress windows that showed, with the text of the last one.
    struct ShownProgress final : QObject {
        QStringList titles;
        QString label;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* dialog = qobject_cast<QProgressDialog*>(watched);
            if (dialog != nullptr && event->type() == QEvent::Show) {
                titles.push_back(dialog->windowTitle());
                // Read at the moment the window shows; a later change of the text is not noted.
                label = dialog->labelText();
            }
            // False passes the event on, so the dialog still gets its show event and the filter
            // only watches.
            return false;
        }
    };

    // Writes one record each for locations, categories and configuration into the current folder,
    // protected with the given owner password. The message texts compared above depend on these
    // numbers.
    static void writeFolder(const std::string& owner) {
        test::OldDataFolder folder;
        folder.locations = {{"http://old.example/", "Old", "News"}};
        folder.categories = {{"News", ""}};
        folder.configuration = {{"NoTray", "1"}};
        test::writeOldDataFolder(".", folder, owner);
    }

    int locationCount() {
        store::Session session(m_test->store());
        // Declared after the session and so released before it, which keeps the session alive for
        // as long as the table is in use.
        store::TableUse use(session.locations());
        return static_cast<int>(session.locations().count({}));
    }

    std::optional<test::GuiTestContext> m_test;
};

QTEST_MAIN(TestOlderDataQuestion)
#include "TestOlderDataQuestion.moc"
