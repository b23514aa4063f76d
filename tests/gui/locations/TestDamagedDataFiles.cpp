#include "LocationsTestSupport.h"
#include "gui/locations/CategoriesBrowse.h"
#include "gui/locations/CategoryForm.h"
#include "gui/locations/EmbeddedList.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/shell/ListModel.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProgramContext.h"
#include "store/Sqlite.h"
#include "support/DamagedPages.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

constexpr int Locations = 2000;

// The key entries of Cat1 name a record that is not stored, or Cat2's.
enum class Damage {
    CategoriesPage,
    CategoryKeyEntry,
    CategoryKeyEntryNamingAnother,
    FragmentsPage,
    LocationsPage
};

template <class W> W* runningWindow(gui::Main& frame) {
    for (auto* child : frame.mdiArea()->subWindowList()) {
        if (auto* window = qobject_cast<W*>(child->widget()); window != nullptr && window->isRunning()) {
            return window;
        }
    }
    return nullptr;
}

// What a person scrolling through the whole list makes it read.
void readEveryRow(gui::ListModel* model) {
    for (int row = 0; row < model->rowCount(); ++row) {
        (void)model->data(model->index(row, 0), Qt::DisplayRole);
    }
}

std::vector<std::string> storedCategories(store::Store& store) {
    store::Session session(store);
    std::vector<std::string> names;
    for (const auto& record : test::allRecords(session.categories())) {
        names.push_back(record.Category.str());
    }
    return names;
}

std::int64_t storedLocations(store::Store& store) {
    store::Session session(store);
    store::TableUse use(session.locations());
    return session.locations().count({});
}

} // namespace

// Damage met while the program runs, and damage owed a check from an earlier run: what the desktop
// program says, what it saves, and what it shows afterwards.
class TestDamagedDataFiles final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        gui::registerLocationsProcedures(m_test->context());
        store::Session session(m_test->store());
        test::addLocations(session, Locations);
        test::addFragment(session, "Cat0", "Before Category");
        // Into the files themselves, where the damage is done.
        for (const auto file :
             {store::StoreFile::Data, store::StoreFile::Categories, store::StoreFile::CatHtml}) {
            QCOMPARE(store::execute(session.connection(),
                                    "PRAGMA " + session.schemaOf(file) + ".wal_checkpoint(TRUNCATE)"),
                     SQLITE_OK);
        }
    }
    void cleanup() {
        m_frame.reset();
        m_test.reset();
    }

    // A window meets the damage: the store's message names the file, the check says what is damaged,
    // the user is asked, the windows close for the repair, what can be read is kept, and the categories
    // the locations still name come back. The locations browse then opens again.
    void damageMetInAWindowIsRepairedAtOnce_data() {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("a table page of URL_C.TPS")
            << Damage::CategoriesPage << u"(database disk image is malformed (11))"_s
            << u"URL_C.TPS: 0 records were saved and 3 could not be read."_s;
        QTest::newRow("a key entry of URL_C.TPS")
            << Damage::CategoryKeyEntry << u"(the keys do not list every record: they are damaged (11))"_s
            << u"The keys of URL_C.TPS were damaged and have been rebuilt from its records; nothing was lost."_s;
        QTest::newRow("a key entry of URL_C.TPS naming another category")
            << Damage::CategoryKeyEntryNamingAnother
            << u"(the keys do not list every record: they are damaged (11))"_s
            << u"The keys of URL_C.TPS were damaged and have been rebuilt from its records; nothing was lost."_s;
        QTest::newRow("a table page of URL_H.TPS")
            << Damage::FragmentsPage << u"(database disk image is malformed (11))"_s
            << u"URL_H.TPS: 0 records were saved and 1 could not be read."_s;
        QTest::newRow("a table page of URLDATA.TPS")
            << Damage::LocationsPage << u"(database disk image is malformed (11))"_s << u"URLDATA.TPS: "_s;
    }
    void damageMetInAWindowIsRepairedAtOnce() {
        QFETCH(Damage, damage);
        QFETCH(QString, failure);
        QFETCH(QString, outcome);
        damageFiles(damage);
        startFrame();
        meetTheDamage(damage);

        QTRY_VERIFY2(captions().contains(u"Damaged Data File"_s), qPrintable(captions().join(u", "_s)));
        const auto shown = m_test->messages().shown();
        // Told once for the list, however many of its rows cannot be read.
        QCOMPARE(captions().count(u"Record Retrieval Error"_s), 1);
        QCOMPARE(shown.front().caption, "Record Retrieval Error");
        QVERIFY2(QString::fromStdString(shown.front().text).contains(failure), shown.front().text.c_str());
        QTRY_VERIFY(runningWindow<gui::LocationsBrowse>(*m_frame) != nullptr);
        const auto repair = m_test->messages().shown();
        const auto question = std::find_if(repair.begin(), repair.end(), [](const auto& message) {
            return message.caption == "Damaged Data File";
        });
        QCOMPARE(question->text.substr(0, question->text.find('\n')),
                 "The data file " + fileOf(damage) + " is damaged. Save what can be read?");
        QVERIFY2(question->text.find("What the check found:\n    ") != std::string::npos,
                 question->text.c_str());
        QVERIFY2((question + 1)->text.rfind(outcome.toStdString(), 0) == 0, (question + 1)->text.c_str());
        QCOMPARE(m_test->fatalCount(), 0);

        // Everything that could be read is there, and the program works on with it.
        QCOMPARE(storedCategories(m_test->store()), (std::vector<std::string>{"Cat0", "Cat1", "Cat2"}));
        auto* browse = runningWindow<gui::LocationsBrowse>(*m_frame);
        const auto kept = storedLocations(m_test->store());
        QCOMPARE(browse->model()->rowCount(), static_cast<int>(kept));
        QVERIFY(kept >= (damage == Damage::LocationsPage ? Locations * 9 / 10 : Locations));
        m_test->messages().clear();
        {
            store::Session session(m_test->store());
            test::addLocation(session, "https://after.example/", "After", "Cat1");
        }
        QCOMPARE(storedLocations(m_test->store()), kept + 1);
        QVERIFY(m_test->messages().shown().empty());
    }

    // The user would rather not have it saved now: told so, nothing is changed, the windows stay.
    void aRepairDeclinedChangesNothing() {
        damageFiles(Damage::CategoryKeyEntry);
        startFrame();
        m_test->messages().queueAnswer(shell::MessageAnswer::Ok); // the store's message
        m_test->messages().queueAnswer(shell::MessageAnswer::No);
        meetTheDamage(Damage::CategoryKeyEntry);
        QTRY_COMPARE(captions().count(u"Damaged Data File"_s), 2);
        const auto declined = m_test->messages().shown().back().text;
        QVERIFY2(declined.rfind("The data file URL_C.TPS is damaged and was left as it is", 0) == 0,
                 declined.c_str());
        auto* browse = runningWindow<gui::CategoriesBrowse>(*m_frame);
        QVERIFY(browse != nullptr);
        QVERIFY(!std::filesystem::exists("URL_C.TPS.damaged"));
        // Damage that was told is not offered again in this run; the store's message still comes.
        m_test->messages().clear();
        browse->model()->reload();
        readEveryRow(browse->model());
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
        QCOMPARE(captions(), QStringList{u"Record Retrieval Error"_s});
    }

    // Damage that no read meets (a key entry that names another record) is found by Check Data
    // Files, which offers the same repair.
    void checkDataFilesOffersTheRepair() {
        damageFiles(Damage::CategoryKeyEntry);
        startFrame();
        m_frame->actionFor(u"checkDataFiles"_s)->trigger();
        QTRY_VERIFY(captions().contains(u"Damaged Data File"_s));
        QTRY_VERIFY(runningWindow<gui::LocationsBrowse>(*m_frame) != nullptr);
        const auto shown = m_test->messages().shown();
        QCOMPARE(captions(),
                 (QStringList{u"Check Data Files"_s, u"Damaged Data File"_s, u"Damaged Data File"_s}));
        QCOMPARE(shown[0].text, "URL_C.TPS is damaged:\n    row 2 missing from index Categories_K_Category");
        QVERIFY2(shown[1].text.find("\n    row 2 missing from index Categories_K_Category\n") !=
                     std::string::npos,
                 shown[1].text.c_str());
        QCOMPARE(
            shown[2].text,
            "The keys of URL_C.TPS were damaged and have been rebuilt from its records; nothing was lost.");
        m_test->messages().clear();
        m_frame->actionFor(u"checkDataFiles"_s)->trigger();
        QCOMPARE(captions(), QStringList{u"Check Data Files"_s});
        QCOMPARE(m_test->messages().shown()[0].text, "No damage was found in the data files.");
    }

    // An earlier run met damage that it could not repair: the next start checks the file before any
    // window opens and asks; the locations' categories are offered back. Declined, the program says
    // how to save it and goes on.
    void theNextStartRepairsWhatIsOwed_data() {
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("saved") << true
                               << QStringList{u"Invalid Key"_s, u"Damaged Data File"_s,
                                              u"Damaged Data File"_s, u"Damaged Data File"_s};
        QTest::newRow("left as it is")
            << false << QStringList{u"Invalid Key"_s, u"Damaged Data File"_s, u"Damaged Data File"_s};
    }
    void theNextStartRepairsWhatIsOwed() {
        QFETCH(bool, agreed);
        QFETCH(QStringList, captions);
        damageFiles(Damage::CategoriesPage);
        m_test->store().requestCheck("URL_C.TPS");
        m_test->messages().queueAnswer(shell::MessageAnswer::Ok);
        m_test->messages().queueAnswer(agreed ? shell::MessageAnswer::Yes : shell::MessageAnswer::No);
        m_frame = std::make_unique<gui::Main>(m_test->context(),
                                              [](gui::ProgramContext&) { return std::string(); });
        QVERIFY(m_frame->initialise());
        QCOMPARE(this->captions(), captions);
        QVERIFY(runningWindow<gui::LocationsBrowse>(*m_frame) == nullptr);
        QCOMPARE(m_test->fatalCount(), 0);
        QCOMPARE(std::filesystem::exists("URL_C.TPS.damaged"), agreed);
        QCOMPARE(storedCategories(m_test->store()),
                 agreed ? (std::vector<std::string>{"Cat0", "Cat1", "Cat2"}) : std::vector<std::string>{});
    }

private:
    static std::string fileOf(Damage damage) {
        switch (damage) {
        case Damage::CategoriesPage:
        case Damage::CategoryKeyEntry:
        case Damage::CategoryKeyEntryNamingAnother:
            return "URL_C.TPS";
        case Damage::FragmentsPage:
            return "URL_H.TPS";
        case Damage::LocationsPage:
            break;
        }
        return "URLDATA.TPS";
    }

    void damageFiles(Damage damage) {
        switch (damage) {
        case Damage::CategoriesPage:
            test::overwriteFirstPage("URL_C.TPS", "Categories");
            break;
        case Damage::CategoryKeyEntry:
            test::renumberKeyEntry("URL_C.TPS", "Categories_K_Category", "cat1", 99);
            break;
        case Damage::CategoryKeyEntryNamingAnother:
            test::renumberKeyEntry("URL_C.TPS", "Categories_K_Category", "cat1", 3);
            break;
        case Damage::FragmentsPage:
            test::overwriteFirstPage("URL_H.TPS", "CatHTML");
            break;
        case Damage::LocationsPage:
            damageOneLocationsPage();
            break;
        }
    }

    // Eight bytes of the first page of the encrypted file, from the tenth on, whose loss takes some
    // locations and leaves nearly all of them readable.
    void damageOneLocationsPage() {
        QVERIFY2(test::damageOnePageSo("URLDATA.TPS", [this] { return onlySomeLocationsAreLost(); }),
                 "no page of locations found");
    }

    bool onlySomeLocationsAreLost() {
        store::Session session(m_test->store());
        auto& locations = session.locations();
        const store::TableUse use(locations);
        if (!locations.ensureOpen()) {
            return false;
        }
        store::Statement scan(session.connection(),
                              "SELECT count(*), max(length(Description)) FROM data.Locations NOT INDEXED");
        if (scan.step() == SQLITE_ROW) {
            return false;
        }
        int unreadable = 0;
        for (int id = 1; id <= Locations; id += Locations / 50) {
            store::Statement fetch(session.connection(),
                                   "SELECT Description FROM data.Locations WHERE Id = " + std::to_string(id));
            unreadable += fetch.step() == SQLITE_ROW ? 0 : 1;
        }
        return unreadable <= 2;
    }

    void startFrame() {
        m_frame = std::make_unique<gui::Main>(m_test->context(),
                                              [](gui::ProgramContext&) { return std::string(); });
        QVERIFY(m_frame->initialise());
        m_frame->closeSplash();
        QTRY_VERIFY(runningWindow<gui::LocationsBrowse>(*m_frame) != nullptr);
    }

    void meetTheDamage(Damage damage) {
        switch (damage) {
        case Damage::CategoriesPage:
        case Damage::CategoryKeyEntry:
        case Damage::CategoryKeyEntryNamingAnother: {
            m_test->context().openProcedure(gui::CategoriesBrowse::Procedure);
            auto* model = runningWindow<gui::CategoriesBrowse>(*m_frame)->model();
            readEveryRow(model);
            // A category the damaged key names twice is shown once.
            std::set<std::int64_t> shown;
            for (int row = 0; row < model->rowCount(); ++row) {
                shown.insert(model->idAt(row));
            }
            QCOMPARE(static_cast<int>(shown.size()), model->rowCount());
            break;
        }
        case Damage::FragmentsPage: {
            auto* form = new gui::CategoryForm(m_test->context(), shell::Request::Change, 1);
            form->start();
            readEveryRow(form->fragments()->model());
            break;
        }
        case Damage::LocationsPage:
            readEveryRow(runningWindow<gui::LocationsBrowse>(*m_frame)->model());
            break;
        }
    }

    QStringList captions() {
        QStringList captions;
        for (const auto& caption : m_test->messages().captions()) {
            captions.push_back(QString::fromStdString(caption));
        }
        return captions;
    }

    std::optional<test::GuiTestContext> m_test;
    std::unique_ptr<gui::Main> m_frame;
};

QTEST_MAIN(TestDamagedDataFiles)
#include "TestDamagedDataFiles.moc"
