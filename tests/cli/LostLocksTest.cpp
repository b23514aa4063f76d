/*
 * Checks that the data files survive when a process loses its locks on them while another process
 * writes to them. The fixture keeps a Session open in this process and starts qv as a child, so
 * both work on the same files in the test directory. The locks are dropped on purpose by opening
 * and closing the files. The tests then look at what HeldLocks logs, at which locks are held again
 * and at whether the records of both programs are still there.
 */
#include "QvProgram.h"
#include "store/HeldLocks.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// This process stands for the desktop program: a session that keeps the data files open while qv
// runs beside it.
class LostLocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback captures this fixture, while HeldLocks belongs to the process and outlives
        // it, so TearDown has to clear the callback.
        store::HeldLocks::ofThisProcess().setLog([this](const std::string& text) { log.push_back(text); });
        ASSERT_EQ(qv({"category", "add", "News"}).status, 0);
        desktopStore = std::make_unique<store::Store>(recorded.errors);
        desktop = std::make_unique<store::Session>(*desktopStore);
        // This record is the one extra that the desktop count at the end of the first test allows
        // for.
        ASSERT_EQ(addInDesktop("http://desktop.example/0"), store::StoreResult::Ok);
    }
    void TearDown() override { store::HeldLocks::ofThisProcess().setLog(nullptr); }

    store::StoreResult addInDesktop(const std::string& location) {
        auto& locations = desktop->locations();
        store::TableUse use(locations);
        store::LocationsRecord record;
        record.Location = location;
        record.Category = "News";
        return locations.insert(record);
    }

    store::StoreResult addCategoryInDesktop(const std::string& name) {
        auto& categories = desktop->categories();
        store::TableUse use(categories);
        store::CategoriesRecord record;
        record.Category = name;
        return categories.insert(record);
    }

    // What a file dialog that reads the files it lists does: every lock of this process on them goes.
    static void openAndCloseTheDataFiles() {
        // POSIX record locks belong to the process, not to a descriptor: closing any descriptor of
        // a file drops the locks taken through the others too. The -shm files are listed because
        // SQLite keeps its write-ahead log locks there.
        for (const char* name : {"URLDATA.TPS", "URLDATA.TPS-shm", "URL_C.TPS", "URL_C.TPS-shm"}) {
            const int descriptor = ::open(name, O_RDONLY);
            // A failed ASSERT returns from this helper only; the calling test goes on.
            ASSERT_GE(descriptor, 0) << name;
            ::close(descriptor);
        }
    }

    // Members are destroyed in reverse order, so the session goes before the store it was built
    // on, and both go before the directory that holds their files.
    TestDirectory directory;
    RecordingErrors recorded;
    std::unique_ptr<store::Store> desktopStore;
    std::unique_ptr<store::Session> desktop;
    std::vector<std::string> log;
};

// Each round both programs add enough to split pages that the other one has changed.
TEST_F(LostLocksTest, programsBesideOneThatLostItsLocksDamageNothingAndLoseNothing) {
    constexpr int Rounds = 3;
    constexpr int PerRound = 300;
    for (int round = 1; round <= Rounds; ++round) {
        openAndCloseTheDataFiles();
        // While the locks are gone, qv can take itself for the only user of the files. This is the
        // moment at which the desktop session's work is at risk.
        const auto listed = qv({"list"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        {
            std::ofstream links("links.htm");
            for (int i = 0; i < PerRound; ++i) {
                links << "<a href=\"http://qv.example/" << round << "/" << i << "\">Q</a>\n";
            }
        }
        const auto imported = qv({"import", "links.htm", "--method", "selected", "--category", "News"});
        EXPECT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(qv({"category", "add", "From qv " + std::to_string(round)}).status, 0);
        EXPECT_EQ(addCategoryInDesktop("From the desktop " + std::to_string(round)), store::StoreResult::Ok);
        // qv() waits for its child to end, so the two programs take turns. The 300 inserts share
        // one transaction, begun only after the category was inserted on its own.
        store::Transaction transaction(*desktop);
        for (int i = 0; i < PerRound; ++i) {
            EXPECT_EQ(
                addInDesktop("http://desktop.example/" + std::to_string(round) + "/" + std::to_string(i)),
                store::StoreResult::Ok);
        }
        EXPECT_TRUE(transaction.commit());
    }
    // Errors meant for a message box are recorded instead, and any that turned up fails the test
    // with its text.
    for (const auto& box : recorded.presenter.shown()) {
        ADD_FAILURE() << box.caption << ": " << box.text;
    }
    // The locks were dropped in three rounds, but the loss is logged once.
    EXPECT_EQ(log.size(), 1u);
    // The EXPECT above does not stop the test, so an empty log must not be indexed here.
    EXPECT_NE((log.empty() ? std::string() : log[0]).find("URLDATA.TPS: this program had lost its locks"),
              std::string::npos);
    // The session must go before its store, and both before check-store, which then examines files
    // that the desktop side has closed.
    desktop.reset();
    desktopStore.reset();

    const auto checked = qv({"check-store"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out.find("damaged"), std::string::npos) << checked.out;
    const auto categories = qv({"category", "list"});
    for (int round = 1; round <= Rounds; ++round) {
        for (const auto& name :
             {"From qv " + std::to_string(round), "From the desktop " + std::to_string(round)}) {
            // The tab ends the name in the listing, so a longer name that merely starts the same
            // does not match.
            EXPECT_NE(categories.out.find(name + "\t"), std::string::npos) << name << "\n" << categories.out;
        }
    }
    const auto listed = qv({"list", "--format", "csv"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const char* host : {"http://desktop.example/", "http://qv.example/"}) {
        std::size_t count = 0;
        for (auto at = listed.out.find(host); at != std::string::npos; at = listed.out.find(host, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, Rounds * PerRound + (host[7] == 'd' ? 1 : 0)) << host;
    }
}

// The loss is found while the program idles too, not only when it next writes.
TEST_F(LostLocksTest, aLookWhileIdleTakesTheLocksAgain) {
    // The result of fileIdOf is dereferenced unchecked, so the named file must exist.
    const auto holdsLocksOn = [](const char* name) {
        const auto file = *store::fileIdOf(name);
        return store::lockedByThisProcess({file}).contains(file);
    };
    ASSERT_TRUE(holdsLocksOn("URLDATA.TPS") && holdsLocksOn("URLDATA.TPS-shm"));
    openAndCloseTheDataFiles();
    // Proves that the locks are really gone; otherwise the checks after check() would pass without
    // it having done anything.
    ASSERT_FALSE(holdsLocksOn("URLDATA.TPS-shm"));
    (void)store::HeldLocks::ofThisProcess().check();
    EXPECT_TRUE(holdsLocksOn("URLDATA.TPS") && holdsLocksOn("URLDATA.TPS-shm"));
    // One call to check() restores the locks on both databases, not just on the first.
    EXPECT_TRUE(holdsLocksOn("URL_C.TPS") && holdsLocksOn("URL_C.TPS-shm"));
}

} // namespace
} // namespace qv::test
