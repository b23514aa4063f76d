#include "ImportFixture.h"
#include "import/ImportFile.h"
#include "store/Session.h"
#include "store/Sqlite.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/KillingFiles.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::import {
namespace {

constexpr int Links = 1200;
constexpr long BatchWrites = 150;

std::string linkAddress(int i) {
    return "http://site" + std::to_string(i) + ".example/";
}
std::string linkDescription(int i) {
    return "about site " + std::to_string(i);
}

// A bookmark file whose every link has a description on the line after it.
void writeBookmarks(const std::string& name) {
    std::ofstream out(name, std::ios::binary);
    out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (int i = 0; i < Links; ++i) {
        out << "<DT><A HREF=\"" << linkAddress(i) << "\">Site " << i << "</A>\n<DD>" << linkDescription(i)
            << "\n";
    }
    out << "</DL><p>\n";
}

// An import run in a child process that is killed before one of its writes; afterwards the next
// program opens the files as they were left.
class CrashingImportTest : public ::testing::Test {
protected:
    test::TestDirectory directory;
    test::RecordingErrors recording;
    std::unique_ptr<store::Store> storeObject = std::make_unique<store::Store>(recording.errors);

    void SetUp() override {
        test::killing::install(0);
        writeBookmarks("links.htm");
        store::Session session(*storeObject);
        auto& categories = session.categories();
        store::TableUse use(categories);
        store::CategoriesRecord record;
        record.Category = "Imported";
        ASSERT_EQ(categories.insert(record), store::StoreResult::Ok);
    }

    test::Outcome importInChild(long n) {
        return test::runChild(n, [&] {
            store::Session session(*storeObject);
            ImportHooks hooks;
            hooks.showCompletion = false;
            hooks.batchWrites = BatchWrites;
            hooks.batchTime = std::chrono::milliseconds(0);
            const auto outcome =
                ImportFile(session, {"links.htm", HtmlDocument, SelectedCategory, "Imported"}, hooks).run();
            if (outcome.added != Links) {
                ::_exit(3);
            }
        });
    }

    // What the next program finds: the number of whole records, after checking that they are the
    // first links of the file, each with its description, and that the file passes the integrity
    // check. -1 when something else is found.
    int storedPrefix() {
        storeObject = std::make_unique<store::Store>(recording.errors);
        store::Session session(*storeObject);
        auto& locations = session.locations();
        store::TableUse use(locations);
        EXPECT_TRUE(locations.ensureOpen());
        store::Statement check(session.connection(), "PRAGMA data.integrity_check");
        EXPECT_EQ(check.step(), SQLITE_ROW);
        EXPECT_EQ(check.text(0), "ok");
        const auto records = storedInOrderAdded(session);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const int link = static_cast<int>(i);
            if (records[i].Location.str() != linkAddress(link) ||
                records[i].SiteInfo.str() != linkDescription(link)) {
                ADD_FAILURE() << "record " << i << ": " << records[i].Location.str() << " / "
                              << records[i].SiteInfo.str();
                return -1;
            }
        }
        // Every key holds every record.
        for (const int key : {store::LocationsKeys::K_Location, store::LocationsKeys::K_Rating,
                              store::LocationsKeys::K_Keyword}) {
            EXPECT_EQ(locations.count({.key = key}), static_cast<std::int64_t>(records.size()))
                << "key " << key;
        }
        return static_cast<int>(records.size());
    }

    void startOver() {
        for (const char* file : {"URLDATA.TPS", "URLDATA.TPS-wal", "URLDATA.TPS-shm"}) {
            std::filesystem::remove(file);
        }
    }
};

// Killed before ever more of its writes, the import leaves none, some or all of its batches, each
// whole: never a location without the description the file gave it.
TEST_F(CrashingImportTest, KilledImportLeavesWholeBatchesOfWholeRecords) {
    std::vector<int> found;
    for (long n = 1;; n += n / 3 + 1) {
        startOver();
        const auto outcome = importInChild(n);
        ASSERT_NE(outcome, test::Outcome::Failed) << "write " << n;
        const int stored = storedPrefix();
        ASSERT_GE(stored, 0) << "killed before write " << n;
        found.push_back(stored);
        if (outcome == test::Outcome::Finished) {
            EXPECT_EQ(stored, Links);
            break;
        }
        ASSERT_LT(n, 100000) << "the import never finished";
    }
    EXPECT_EQ(found.front(), 0);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](int stored) {
        return stored > 0 && stored < Links;
    })) << "no kill fell between two batches";
}

// A guessing import that makes a category for every folder, killed before each of its writes in turn:
// whatever it left, no location is without its category. The categories are committed before the
// batch that uses them.
TEST_F(CrashingImportTest, KilledGuessingImportNeverLeavesALocationWithoutItsCategory) {
    constexpr int Folders = 30;
    {
        std::ofstream out("folders.htm", std::ios::binary);
        out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
        for (int folder = 0; folder < Folders; ++folder) {
            out << "<DT><H3>Folder " << folder << "</H3>\n<DL><p>\n";
            for (int i = 0; i < 2; ++i) {
                out << "<DT><A HREF=\"" << linkAddress(folder * 2 + i) << "\">Site</A>\n";
            }
            out << "</DL><p>\n";
        }
        out << "</DL><p>\n";
    }
    for (long n = 1;; ++n) {
        startOver();
        for (const char* file : {"URL_C.TPS", "URL_C.TPS-wal", "URL_C.TPS-shm"}) {
            std::filesystem::remove(file);
        }
        const auto outcome = test::runChild(n, [&] {
            store::Session session(*storeObject);
            ImportHooks hooks;
            hooks.showCompletion = false;
            hooks.batchWrites = 8;
            hooks.batchTime = std::chrono::milliseconds(0);
            if (ImportFile(session, {"folders.htm", HtmlDocument, MakeBestGuess, ""}, hooks).run().added !=
                Folders * 2) {
                ::_exit(3);
            }
        });
        ASSERT_NE(outcome, test::Outcome::Failed) << "write " << n;
        storeObject = std::make_unique<store::Store>(recording.errors);
        store::Session session(*storeObject);
        const store::TableUse locations(session.locations());
        const store::TableUse categories(session.categories());
        ASSERT_TRUE(session.locations().ensureOpen() && session.categories().ensureOpen());
        store::Statement orphans(session.connection(),
                                 "SELECT count(*) FROM data.Locations AS L WHERE NOT EXISTS (SELECT 1 FROM "
                                 "cat.Categories AS C WHERE C.Category_key = L.Category_key)");
        ASSERT_EQ(orphans.step(), SQLITE_ROW);
        ASSERT_EQ(orphans.integer(0), 0) << "killed before write " << n;
        if (outcome == test::Outcome::Finished) {
            break;
        }
        ASSERT_LT(n, 5000) << "the import never finished";
    }
}

} // namespace
} // namespace qv::import
