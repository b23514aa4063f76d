#include "StoreFixture.h"
#include "store/FormatUpgrade.h"
#include "store/HeldLocks.h"

#include "store/RunMarker.h"
#include "store/SearchIndex.h"
#include "store/Sqlite.h"
#include "support/OlderDataFixtures.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

namespace qv::test {
namespace {

using store::LocationsKeys;
using store::StoreResult;

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens a store file directly, as another tool would.
struct RawFile {
    sqlite3* db = nullptr;
    RawFile(const std::filesystem::path& path, const std::string& key) {
        sqlite3_open(path.c_str(), &db);
        if (!key.empty()) {
            sqlite3_key(db, key.data(), static_cast<int>(key.size()));
        }
    }
    ~RawFile() { sqlite3_close(db); }
    int exec(const std::string& sql) { return store::execute(db, sql); }
};

// The locks this process holds on a file, as the system lists them with each descriptor they were
// taken through: "lock:\tID: POSIX ADVISORY READ PID MAJOR:MINOR:INODE START END", the device in hex.
// A descriptor's list is made at one moment, unlike the system's whole table, which other programs
// change while it is read.
int locksHeldOn(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    const std::string pid = std::to_string(::getpid());
    std::set<std::string> held;
    for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream details(descriptor.path());
        for (std::string line; std::getline(details, line);) {
            std::istringstream fields(line);
            std::string prefix, id, type, kind, mode, owner, place, from, to;
            fields >> prefix >> id >> type >> kind >> mode >> owner >> place >> from >> to;
            if (prefix == "lock:" && owner == pid && place == file) {
                held.insert(type + " " + mode + " " + from + " " + to);
            }
        }
    }
    return static_cast<int>(held.size());
}

// Closing a descriptor of a data file of our own would drop SQLite's locks on it, and a second
// program ending its use of the file would then take it for unused and remove its log.
TEST_F(StoreFixture, lookingAtTheStartOfADataFileKeepsItsLocks) {
    ASSERT_EQ(addLocation("http://x.example/", "News"), StoreResult::Refused);
    const int held = locksHeldOn("URLDATA.TPS");
    ASSERT_GT(held, 0);
    for (int i = 0; i < 3; ++i) {
        const auto start = store::readFileStart("URLDATA.TPS", 16);
        ASSERT_TRUE(start.has_value());
        EXPECT_EQ(start->size(), 16u);
        EXPECT_EQ(locksHeldOn("URLDATA.TPS"), held);
    }
    EXPECT_EQ(store::readFileStart("URL_C.TPS", 16).value().substr(0, 15), "SQLite format 3");
    EXPECT_FALSE(store::readFileStart("absent.TPS", 16).has_value());
    std::ifstream(std::filesystem::path("URLDATA.TPS")).get();
    EXPECT_EQ(locksHeldOn("URLDATA.TPS"), 0) << "the system drops the locks on any close";
}

// A repair waits for other programs that have the file open, and this program takes its own lost
// locks again: both are told from the file's own list of locks, whatever other programs lock and
// unlock meanwhile.
TEST_F(StoreFixture, locksOfAnotherProgramAndOfThisOneAreToldApart) {
    int go[2];
    int ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    // Forked before this process opens a file: a child must not share its parent's connections.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without its own copy of the writing end, the child sees the end of the pipe when the
        // parent stops early, and ends too instead of holding the test's output open.
        ::close(go[1]);
        ::close(ready[0]);
        char step = 0;
        if (::read(go[0], &step, 1) != 1) {
            _exit(1);
        }
        RecordingErrors errors;
        store::Store store(errors.errors);
        store::Session other(store);
        store::TableUse use(other.categories());
        step = other.categories().ensureOpen() ? 'y' : 'n';
        (void)::write(ready[1], &step, 1);
        (void)::read(go[0], &step, 1);
        _exit(0);
    }
    // Likewise the parent sees a child that ended early.
    ::close(go[0]);
    ::close(ready[1]);
    addCategory("News");
    auto& locks = store::HeldLocks::ofThisProcess();
    const auto categories = *store::fileIdOf("URL_C.TPS");
    EXPECT_TRUE(store::lockedByThisProcess({categories}).contains(categories));
    EXPECT_FALSE(locks.lockedByOthers("URL_C.TPS"));

    char step = 'g';
    ASSERT_EQ(::write(go[1], &step, 1), 1);
    ASSERT_EQ(::read(ready[0], &step, 1), 1);
    ASSERT_EQ(step, 'y');
    EXPECT_TRUE(locks.lockedByOthers("URL_C.TPS"));
    EXPECT_TRUE(locks.lockedByOthers("URL_C.TPS-shm"));
    EXPECT_TRUE(store::lockedByThisProcess({categories}).contains(categories));

    ASSERT_EQ(::write(go[1], &step, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(locks.lockedByOthers("URL_C.TPS"));
    EXPECT_FALSE(locks.lockedByOthers("URL_C.TPS-shm"));
    ::close(go[1]);
    ::close(ready[0]);
}

TEST_F(StoreFixture, firstStartCreatesEveryTableWithoutAMessage) {
    addCategory("News");
    ASSERT_EQ(addLocation("http://x.example/", "News"), StoreResult::Ok);
    for (auto* table : std::initializer_list<store::TableBase*>{&session->history(), &session->catHtml(),
                                                                &session->configuration()}) {
        store::TableUse use(*table);
        EXPECT_TRUE(table->ensureOpen());
    }
    EXPECT_TRUE(recorded.presenter.shown().empty());
    for (const char* name : {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS", "URL_Y.TPS"}) {
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    }
}

TEST_F(StoreFixture, usingATableThatWasNotOpenedIsRefused) {
    store::LocationsRecord record;
    EXPECT_EQ(session->locations().fetchById(1, record), StoreResult::Error);
    ASSERT_EQ(captions(), (std::vector<std::string>{"File Usage Error"}));
    EXPECT_EQ(recorded.fatalCount, 1);
}

TEST_F(StoreFixture, readOnlyFileIsUsedReadOnlyAfterOneMessage) {
    addCategory("News");
    reopen();
    ASSERT_EQ(chmod("URL_C.TPS", 0444), 0);
    auto& categories = session->categories();
    store::TableUse use(categories);
    EXPECT_EQ(categories.count({.key = store::CategoriesKeys::K_Category}), 1);
    EXPECT_TRUE(categories.isReadOnly());
    ASSERT_EQ(captions(), (std::vector<std::string>{"Access Denied"}));
    EXPECT_EQ(recorded.presenter.shown()[0].text,
              "Could not get write access to URL_C.TPS so trying read-only.");

    store::CategoriesRecord wanted;
    wanted.Category = "News";
    store::CategoriesRecord record;
    ASSERT_EQ(categories.fetch(store::CategoriesKeys::K_Category, wanted, record), StoreResult::Ok);
    record.Description = "changed";
    EXPECT_EQ(categories.update(record), StoreResult::Error);
    EXPECT_EQ(captions().back(), "Record was not updated");
    EXPECT_EQ(recorded.fatalCount, 0);
}

// Runs `work` in a child process as a user for whom permissions hold (the superuser may write a
// read-only file and make files in a read-only folder) and hands back what it returned.
std::string inRunOfAnOrdinaryUser(const std::function<std::string()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        constexpr uid_t Nobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
                                 ::setresuid(Nobody, Nobody, Nobody) != 0)) {
            ::_exit(2);
        }
        const auto said = work();
        (void)!::write(pipeEnds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said
                                                         : "the run ended with " + std::to_string(status);
}

// The log files beside the data files, as "name mode" in name order.
std::vector<std::string> logFiles() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const auto name = entry.path().filename().string();
        if (name.ends_with("-wal") || name.ends_with("-shm")) {
            struct stat info {};
            ::stat(name.c_str(), &info);
            char mode[8];
            std::snprintf(mode, sizeof mode, "%o", info.st_mode & 0777);
            found.push_back(name + " " + mode);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Read-only files and read-only folders (a CD, a mounted backup) are read every time, with the
// message once a run, and every write is refused with the store's message.
class ReadOnlyDataTest : public StoreFixture {
protected:
    void SetUp() override {
        addCategory("News");
        ASSERT_EQ(addLocation("http://a.example/", "News"), StoreResult::Ok);
        ASSERT_EQ(addLocation("http://b.example/", "News"), StoreResult::Ok);
        session.reset();
        ASSERT_TRUE(logFiles().empty());
    }

    // One run of the program: two windows read the locations, one of them tries a change.
    std::string run() {
        return inRunOfAnOrdinaryUser([this] {
            std::string said;
            for (int window = 0; window < 2; ++window) {
                store::Session reader(*storeObject);
                auto& locations = reader.locations();
                store::TableUse use(locations);
                said += std::to_string(locations.count({.key = LocationsKeys::K_Location})) + " read; ";
                if (window == 1) {
                    store::LocationsRecord record;
                    record.Location = "http://c.example/";
                    record.Category = "News";
                    said += locations.insert(record) == StoreResult::Ok ? "added; " : "refused; ";
                }
            }
            for (const auto& box : recorded.presenter.shown()) {
                said += box.caption + (box.text.find("readonly") != std::string::npos ? " (read-only)" : "") +
                        "; ";
            }
            return said + std::to_string(recorded.fatalCount) + " fatal";
        });
    }

    static constexpr const char* Expected =
        "2 read; 2 read; refused; Access Denied; Access Denied; Record Insert Error (read-only); 0 fatal";
};

TEST_F(ReadOnlyDataTest, readOnlyFilesInAWritableFolderLeaveNoLogsAndOpenEveryTime) {
    for (const char* file : {"URLDATA.TPS", "URL_C.TPS"}) {
        ASSERT_EQ(::chmod(file, 0444), 0);
    }
    ASSERT_EQ(::chmod(".", 0777), 0);
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(this->run(), Expected) << "run " << run;
        EXPECT_TRUE(logFiles().empty()) << "run " << run << ": " << logFiles().front();
    }
    // Logs that read-only opens of an earlier version left behind, empty and read-only themselves.
    for (const char* log : {"URLDATA.TPS-wal", "URLDATA.TPS-shm", "URL_C.TPS-wal", "URL_C.TPS-shm"}) {
        std::ofstream{log};
        ASSERT_EQ(::chmod(log, 0444), 0);
    }
    EXPECT_EQ(run(), Expected) << "with the logs of an earlier version";
}

TEST_F(ReadOnlyDataTest, readOnlyFolderIsReadEveryTime) {
    for (const char* file : {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS"}) {
        std::error_code absent;
        std::filesystem::permissions(file, std::filesystem::perms(0666), absent);
    }
    ASSERT_EQ(::chmod(".", 0555), 0);
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(this->run(), Expected) << "run " << run;
    }
    ASSERT_EQ(::chmod(".", 0755), 0);
    EXPECT_TRUE(logFiles().empty());
}

TEST_F(StoreFixture, wrongOwnerPasswordNeverTouchesTheFile) {
    addCategory("News");
    ASSERT_EQ(addLocation("http://x.example/", "News"), StoreResult::Ok);
    reopen();
    const auto before = fileBytes("URLDATA.TPS");
    // Also when a check for damage is due: a file the key does not open is not a damaged one.
    for (const bool checkDue : {false, true}) {
        SCOPED_TRACE(checkDue ? "check due" : "no check due");
        recorded.presenter.clear();
        recorded.fatalCount = 0;
        reopen({.directory = ".", .ownerPassword = "another owner password of the store"});
        if (checkDue) {
            storeObject->requestCheck(session->pathOf(store::StoreFile::Data));
        }
        auto& locations = session->locations();
        store::TableUse use(locations);
        store::LocationsRecord record;
        EXPECT_EQ(locations.fetchById(1, record), StoreResult::Error);
        ASSERT_EQ(captions(), (std::vector<std::string>{"File Access Error"}));
        EXPECT_NE(recorded.presenter.shown()[0].text.find("File (URLDATA.TPS) could not be opened."),
                  std::string::npos);
        EXPECT_EQ(recorded.fatalCount, 1);
        EXPECT_EQ(fileBytes("URLDATA.TPS"), before);
        EXPECT_FALSE(std::filesystem::exists("URLDATA.TPS.damaged"));
    }
}

// A data file of an older version is neither reported damaged nor replaced, whether or not its owner
// password is the store's.
TEST_F(StoreFixture, dataFilesOfAnOlderVersionAreLeftAsTheyAre) {
    for (const std::string owner :
         {store::defaultOwnerPassword(), std::string("an owner the store does not know")}) {
        OldDataFolder folder;
        folder.categories = {{"News", "Daily"}};
        folder.locations = {{.location = "http://x.example/", .category = "News"}};
        writeOldDataFolder(".", folder, owner);
        const auto urldata = fileBytes("URLDATA.TPS");
        const auto categories = fileBytes("URL_C.TPS");
        reopen();
        {
            store::TableUse use(session->categories());
            store::CategoriesRecord record;
            EXPECT_EQ(session->categories().fetchById(1, record), StoreResult::Error);
        }
        EXPECT_EQ(addLocation("http://y.example/", "News"), StoreResult::Error);
        ASSERT_EQ(captions(), (std::vector<std::string>{"Older Data File", "Older Data File"}));
        EXPECT_EQ(recorded.presenter.shown()[0].text.rfind("URL_C.TPS is a data file of an older version", 0),
                  0u);
        EXPECT_EQ(
            recorded.presenter.shown()[1].text.rfind("URLDATA.TPS is a data file of an older version", 0),
            0u);
        EXPECT_EQ(recorded.fatalCount, 0);
        EXPECT_EQ(fileBytes("URLDATA.TPS"), urldata);
        EXPECT_EQ(fileBytes("URL_C.TPS"), categories);
        for (const char* leftover : {"URLDATA.TPS-wal", "URLDATA.TPS.rebuild", "URL_C.TPS-wal"}) {
            EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;
        }
        recorded.presenter.clear();
    }
}

// Fills the table and scrambles the first page of the description key after a clean close; the
// records themselves stay intact.
class DamageFixture : public StoreFixture {
protected:
    void damageDescriptionKey();
};

void DamageFixture::damageDescriptionKey() {
    addCategory("News");
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(addLocation("http://x.example/" + std::to_string(i), "News", "site " + std::to_string(i)),
                  StoreResult::Ok);
    }
    int rootPage = 0;
    {
        auto& locations = session->locations();
        store::TableUse use(locations);
        ASSERT_TRUE(locations.ensureOpen());
        store::Statement root(
            session->connection(),
            "SELECT rootpage FROM data.sqlite_master WHERE name = 'Locations_K_Description'");
        ASSERT_EQ(root.step(), SQLITE_ROW);
        rootPage = static_cast<int>(root.integer(0));
    }
    session.reset(); // closes the file; the log is folded back into it
    std::fstream file("URLDATA.TPS", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(rootPage - 1) * 4096 + 100);
    const std::string garbage(600, '\x5A');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

std::vector<std::string> leftMarkers() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        if (entry.path().filename().string().rfind(store::RunMarker::Prefix, 0) == 0) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

TEST_F(DamageFixture, damagedKeysAreRebuiltFromTheRecordsAfterAnUncleanRun) {
    damageDescriptionKey();
    reopenAfterUncleanRun();
    EXPECT_EQ(order(LocationsKeys::K_Description).size(), 300u);
    ASSERT_EQ(captions(), (std::vector<std::string>{"Invalid Key"}));
    EXPECT_EQ(recorded.presenter.shown()[0].text, "URLDATA.TPS key file is invalid. Key must be rebuilt.");
    EXPECT_EQ(recorded.fatalCount, 0);
    EXPECT_EQ(order(LocationsKeys::K_Description).front(), "http://x.example/0");
    {
        store::TableUse use(session->locations());
        EXPECT_EQ(store::SearchIndex::matchingIds(*session, "site* 299*").size(), 1u)
            << "the index is made anew";
    }

    // Found sound and rebuilt: the next run has no reason to check, and a clean close leaves no marker.
    reopen();
    recorded.presenter.clear();
    EXPECT_EQ(order(LocationsKeys::K_Description).size(), 300u);
    EXPECT_TRUE(recorded.presenter.shown().empty());
    reopen();
    EXPECT_TRUE(leftMarkers().empty());
}

// After clean runs nothing is checked at the open; a read that meets the damage is reported, and the
// next run checks the file and rebuilds its keys, however this one ends.
TEST_F(DamageFixture, damageIsCheckedForAfterACleanRunOnlyOnceAnErrorShowedIt) {
    damageDescriptionKey();
    reopen();
    auto& locations = session->locations();
    {
        store::TableUse use(locations);
        EXPECT_TRUE(locations.ensureOpen());
        EXPECT_TRUE(recorded.presenter.shown().empty());
        EXPECT_FALSE(locations.read({.key = LocationsKeys::K_Description}).valid());
    }
    ASSERT_FALSE(captions().empty());
    EXPECT_EQ(captions().front(), "Record Retrieval Error");
    recorded.presenter.clear();

    reopen();
    EXPECT_EQ(order(LocationsKeys::K_Description).size(), 300u);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Invalid Key"}));
}

// Changes, in place, the first letter of a category's entry in the first page of the categories key:
// every page stays sound, and only looking up each record in its keys finds the difference.
void changeCategoryKeyEntry(const std::filesystem::path& file, const std::string& category) {
    std::int64_t pageStart = 0;
    std::string entry;
    {
        RawFile raw(file, "");
        store::Statement root(raw.db,
                              "SELECT rootpage FROM sqlite_master WHERE name = 'Categories_K_Category'");
        store::Statement key(raw.db, "SELECT Category_key FROM Categories WHERE Category = ?1");
        key.bind(1, category);
        ASSERT_TRUE(root.step() == SQLITE_ROW && key.step() == SQLITE_ROW);
        pageStart = (root.integer(0) - 1) * 4096;
        entry = key.text(0);
    }
    const std::string bytes = fileBytes(file);
    const auto at = bytes.find(entry, static_cast<std::size_t>(pageStart));
    ASSERT_LT(at, static_cast<std::size_t>(pageStart) + 4096);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    out.put(entry[0] == 'q' ? 'r' : 'q');
}

// A run that ended without closing only makes the next one read every page and check the trees
// (at a million locations the full check takes many times as long); an error that told of damage,
// or a check asked for, makes it look up every record in its keys too.
TEST_F(StoreFixture, aKeyEntryChangedInASoundPageIsFoundWhenDamageIsSuspected) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& file)> makeCheckDue;
        bool inTheNextRun;
        bool found;
    };
    // A run that used the categories and ended without closing them, having seen an error on them or not.
    const auto endedRunUsing = [&](const std::filesystem::path& file, bool sawDamage) {
        session.reset();
        storeObject.reset();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordingErrors errors;
            store::Store running(errors.errors, {.directory = file.parent_path()});
            store::Session reading(running);
            store::TableUse use(reading.categories());
            const bool opened = reading.categories().ensureOpen();
            if (sawDamage) {
                running.noteDamageSeen(file);
            }
            std::_Exit(opened ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    const std::vector<Case> cases = {
        {"ended", [&](const auto& file) { endedRunUsing(file, false); }, true, false},
        {"error", [&](const auto& file) { storeObject->noteDamageSeen(file); }, true, true},
        {"error, then ended", [&](const auto& file) { endedRunUsing(file, true); }, true, true},
        {"asked", [&](const auto& file) { storeObject->requestCheck(file); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = std::filesystem::absolute(std::to_string(&c - cases.data()));
        std::filesystem::create_directory(folder);
        reopen({.directory = folder});
        addCategory("News");
        addCategory("Sports");
        reopen({.directory = folder});
        const auto file = folder / "URL_C.TPS";
        changeCategoryKeyEntry(file, "Sports");
        recorded.presenter.clear();
        c.makeCheckDue(file);
        if (c.inTheNextRun) {
            reopen({.directory = folder});
        }
        auto& categories = session->categories();
        store::TableUse use(categories);
        ASSERT_TRUE(categories.ensureOpen());
        EXPECT_EQ(captions(), c.found ? std::vector<std::string>{"Invalid Key"} : std::vector<std::string>{});
        if (c.found) {
            store::CategoriesRecord wanted;
            wanted.Category = "Sports";
            store::CategoriesRecord record;
            EXPECT_EQ(categories.fetch(store::CategoriesKeys::K_Category, wanted, record), StoreResult::Ok)
                << "the key is built anew from the records";
        }
    }
}

// A folder copied after a run that did not close it: the copy owes its own files the check.
TEST(RunMarkerTest, aCopiedFolderOwesItsOwnFilesTheCheck) {
    TestDirectory directory;
    const auto original = std::filesystem::current_path() / "original";
    const auto copy = std::filesystem::current_path() / "copy";
    std::filesystem::create_directory(original);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        store::RunMarker marker(original / ".");
        marker.noteUsing((original / "URLDATA.TPS").string());
        std::_Exit(0); // no clean close
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::filesystem::copy(original, copy, std::filesystem::copy_options::recursive);
    store::RunMarker inCopy(copy);
    EXPECT_EQ(inCopy.checkOwed((copy / "URLDATA.TPS").string()), store::OwedCheck::Quick);
    EXPECT_EQ(inCopy.checkOwed((original / "URLDATA.TPS").string()), store::OwedCheck::None);
}

// Markers of programs still running are left alone; one left by a program that ended without closing
// passes its debt on until the check is made: the quick check of the files it used, the full one of
// a file on which it had seen an error.
TEST(RunMarkerTest, onlyMarkersOfEndedProgramsOweChecks) {
    TestDirectory directory;
    const auto here = std::filesystem::current_path();
    auto running = std::make_unique<store::RunMarker>(here);
    running->noteUsing("/data/A");
    {
        store::RunMarker other(here);
        EXPECT_EQ(other.checkOwed("/data/A"), store::OwedCheck::None); // its program is still running
    }
    running.reset(); // a clean close
    EXPECT_EQ(leftMarkers().size(), 0u);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        store::RunMarker killed(here);
        killed.noteUsing("/data/A");
        killed.noteUsing("/data/B");
        killed.oweFullCheck("/data/B");
        std::_Exit(0); // ends as a killed program would: nothing is closed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    {
        store::RunMarker next(here);
        EXPECT_EQ(next.checkOwed("/data/A"), store::OwedCheck::Quick);
        EXPECT_EQ(next.checkOwed("/data/B"), store::OwedCheck::Full);
        EXPECT_EQ(next.checkOwed("/data/C"), store::OwedCheck::None);
    } // closed cleanly, but the checks were never made
    {
        store::RunMarker after(here);
        EXPECT_EQ(after.checkOwed("/data/A"), store::OwedCheck::Quick);
        EXPECT_EQ(after.checkOwed("/data/B"), store::OwedCheck::Full);
        after.settle("/data/A");
        after.settle("/data/B");
    }
    store::RunMarker last(here);
    EXPECT_EQ(last.checkOwed("/data/A"), store::OwedCheck::None);
    EXPECT_EQ(last.checkOwed("/data/B"), store::OwedCheck::None);
}

// A program that ran when the machine stopped (its marker tells another boot of the system) owes
// the files it used the full check: the disk may have lost some of its writes and kept others. The
// debt stays full until the check is made; a program killed in this boot owes the quick one.
TEST(RunMarkerTest, filesUsedWhenTheMachineStoppedOweTheFullCheck) {
    TestDirectory directory;
    const auto here = std::filesystem::current_path();
    for (const bool machineStopped : {false, true}) {
        SCOPED_TRACE(machineStopped ? "the machine stopped" : "the program was killed");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            store::RunMarker killed(here);
            killed.noteUsing("/data/A");
            killed.noteUsing((here / "URLDATA.TPS").string());
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const auto markers = leftMarkers();
        ASSERT_EQ(markers.size(), 1u);
        std::string content = fileBytes(markers.front());
        const auto boot = content.find(store::RunMarker::BootMark);
        ASSERT_NE(boot, std::string::npos);
        if (machineStopped) {
            const auto idStart = boot + store::RunMarker::BootMark.size();
            content.replace(idStart, content.find('\n', idStart) - idStart, "an-earlier-boot");
            std::ofstream(markers.front(), std::ios::trunc) << content;
        }
        const auto owed = machineStopped ? store::OwedCheck::Full : store::OwedCheck::Quick;
        for (const char* run : {"next", "after a clean close of the next"}) {
            SCOPED_TRACE(run);
            store::RunMarker next(here);
            EXPECT_EQ(next.checkOwed("/data/A"), owed);
            EXPECT_EQ(next.checkOwed((here / "URLDATA.TPS").string()), owed);
        }
        store::RunMarker last(here);
        EXPECT_EQ(last.checkOwed("/data/A"), owed);
        last.settle("/data/A");
        last.settle((here / "URLDATA.TPS").string());
    }
    EXPECT_TRUE(leftMarkers().empty());
}

TEST_F(StoreFixture, olderLayoutIsBroughtUpToDateWithItsRecords) {
    {
        RawFile file("URLDATA.TPS", storeObject->dataKey().substr(0));
        // SQLCipher takes the raw key in the "x'...'" form through sqlite3_key as well.
        ASSERT_EQ(file.exec(store::formatSettings(store::StoredFormat::Current)), SQLITE_OK);
        ASSERT_EQ(file.exec("CREATE TABLE qv_meta (TableName TEXT PRIMARY KEY, Version INTEGER NOT NULL)"),
                  SQLITE_OK);
        ASSERT_EQ(file.exec("INSERT INTO qv_meta VALUES ('Locations', 6)"), SQLITE_OK);
        ASSERT_EQ(
            file.exec("CREATE TABLE Locations (Id INTEGER PRIMARY KEY, Revision INTEGER NOT NULL DEFAULT 1, "
                      "Location TEXT NOT NULL DEFAULT '', Description TEXT NOT NULL DEFAULT '', "
                      "Category TEXT NOT NULL DEFAULT '', Rating INTEGER NOT NULL DEFAULT 0, "
                      "Keyword TEXT NOT NULL DEFAULT '', LastVisit INTEGER NOT NULL DEFAULT 0, "
                      "LastValidated INTEGER NOT NULL DEFAULT 0, Validated INTEGER NOT NULL DEFAULT 0, "
                      "MovedTo TEXT NOT NULL DEFAULT '', Comments TEXT NOT NULL DEFAULT '', "
                      "UserName TEXT NOT NULL DEFAULT '', Password TEXT NOT NULL DEFAULT '', "
                      "Custom1 TEXT NOT NULL DEFAULT '', Custom2 TEXT NOT NULL DEFAULT '', "
                      "Custom3 TEXT NOT NULL DEFAULT '', SiteInfo TEXT NOT NULL DEFAULT '', "
                      "Location_key TEXT NOT NULL DEFAULT '', Description_key TEXT NOT NULL DEFAULT '', "
                      "Category_key TEXT NOT NULL DEFAULT '', Keyword_key TEXT NOT NULL DEFAULT '')"),
            SQLITE_OK);
        ASSERT_EQ(file.exec("INSERT INTO Locations (Location, Description, Category, Rating, SiteInfo, "
                            "Location_key, Description_key, Category_key) VALUES "
                            "('http://old.example/', 'Old site', 'News', 7, 'kept', 'http://old.example/', "
                            "'old site', 'news')"),
                  SQLITE_OK);
        ASSERT_EQ(file.exec("CREATE UNIQUE INDEX Locations_K_Location ON Locations (Location_key) "
                            "WHERE (Location_key <> '')"),
                  SQLITE_OK);
    }
    auto& locations = session->locations();
    store::TableUse use(locations);
    store::LocationsRecord key;
    key.Location = "HTTP://OLD.EXAMPLE/";
    store::LocationsRecord record;
    ASSERT_EQ(locations.fetch(LocationsKeys::K_Location, key, record), StoreResult::Ok);
    EXPECT_EQ(record.Description.str(), "Old site");
    EXPECT_EQ(record.Rating, 7);
    EXPECT_EQ(record.SiteInfo.str(), "kept");
    EXPECT_EQ(record.OriginalFilename.str(), "");
    EXPECT_EQ(record.LastError.str(), "");
    record.OriginalFilename = "/home/user/Favorites/Old.url";
    record.LastError = "404 Not Found";
    addCategory("News"); // an update checks the category as an add does
    EXPECT_EQ(locations.update(record), StoreResult::Ok);
    EXPECT_TRUE(recorded.presenter.shown().empty());
    store::LocationsRecord reread;
    ASSERT_EQ(locations.fetch(LocationsKeys::K_Location, key, reread), StoreResult::Ok);
    EXPECT_EQ(reread.LastError.str(), "404 Not Found");
    store::Statement version(session->connection(),
                             "SELECT Version FROM data.qv_meta WHERE TableName = 'Locations'");
    ASSERT_EQ(version.step(), SQLITE_ROW);
    EXPECT_EQ(version.integer(0), 8);
    EXPECT_EQ(store::SearchIndex::matchingIds(*session, "kept*").size(), 1u) << "the index is built for it";
}

TEST_F(StoreFixture, twoProcessesWritingAtOnceLoseNothing) {
    addCategory("News");
    session.reset();
    constexpr int perProcess = 400;
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordingErrors errors;
            store::Store store(errors.errors);
            store::Session mine(store);
            auto& locations = mine.locations();
            store::TableUse use(locations);
            int added = 0;
            for (int i = 0; i < perProcess; ++i) {
                store::LocationsRecord record;
                record.Location = "http://p" + std::to_string(process) + ".example/" + std::to_string(i);
                record.Category = "News";
                // Half of the records in small transactions, half one at a time.
                store::Transaction transaction(mine);
                added += locations.tryInsert(record) == StoreResult::Ok && transaction.commit() ? 1 : 0;
            }
            for (const auto& box : errors.presenter.shown()) {
                std::fprintf(stderr, "child %d: %s: %s\n", process, box.caption.c_str(), box.text.c_str());
            }
            _exit(added == perProcess ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    reopen();
    EXPECT_EQ(order(LocationsKeys::K_Location).size(), 2u * perProcess);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Every window of the desktop program has a session of its own; a second one that attaches a file
// must not cost the first its locks, or another program's close removes the log under it.
TEST_F(StoreFixture, anotherProgramLeavesTheLogOfARunningProgramAlone) {
    addCategory("Kept");
    store::TableUse first(session->categories());
    store::Session second(*storeObject);
    {
        store::TableUse use(second.categories());
        store::CategoriesRecord key;
        key.Category = "Kept";
        store::CategoriesRecord found;
        ASSERT_EQ(second.categories().fetch(store::CategoriesKeys::K_Category, key, found), StoreResult::Ok);
    }
    // Another program that reads the categories and ends, as "qv category list" beside the desktop
    // program does.
    ASSERT_EQ(std::system((std::string(QV_QV) + " category list >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists("URL_C.TPS-wal"));
    addCategory("Added after");
    EXPECT_TRUE(captions().empty());
}

} // namespace
} // namespace qv::test
