#include "StoreFixture.h"
#include "store/BulkInsert.h"
#include "store/SearchIndex.h"
#include "support/DamagedPages.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace qv::test {
namespace {

using store::StoreResult;

constexpr int Locations = 100000;

// A collection whose Locations table has one page that can no longer be read.
class SalvageTest : public StoreFixture {
protected:
    void SetUp() override {
        addCategory("News");
        {
            auto& locations = session->locations();
            const store::TableUse use(locations);
            const store::BulkInsert bulk(locations);
            store::Transaction transaction(*session);
            for (int i = 0; i < Locations; ++i) {
                store::LocationsRecord record;
                record.Location = "https://site" + std::to_string(i) + ".example/";
                record.Description = "Site " + std::to_string(i);
                record.Category = "News";
                ASSERT_EQ(locations.tryInsert(record), StoreResult::Ok);
            }
            ASSERT_TRUE(transaction.commit());
        }
        session.reset(); // a clean close folds the log back into the file
        damageOneTablePage();
    }

    void checkAtTheNextOpen() {
        reopen();
        storeObject->requestCheck(session->pathOf(store::StoreFile::Data));
    }

    // Whether the damage is in one page of records: a look at every record of the table (its own
    // pages, no key) fails, while records spread over the whole table can still be found one by one.
    // Damage to a page above them, which leads to many pages of records, fails more of those.
    bool onlyAPageOfRecordsIsDamaged() {
        reopen();
        bool damaged = false;
        {
            auto& locations = session->locations();
            const store::TableUse use(locations);
            EXPECT_TRUE(locations.ensureOpen());
            store::Statement scan(
                session->connection(),
                "SELECT count(*), max(length(Description)) FROM data.Locations NOT INDEXED");
            if (scan.step() != SQLITE_ROW) {
                int unreadable = 0;
                for (int id = 1; id <= Locations; id += Locations / 100) {
                    store::Statement fetch(session->connection(),
                                           "SELECT Description FROM data.Locations WHERE Id = " +
                                               std::to_string(id));
                    unreadable += fetch.step() == SQLITE_ROW ? 0 : 1;
                }
                damaged = unreadable <= 1;
            }
        }
        session.reset();
        return damaged;
    }

    // Eight bytes of one page of records: the first page from the tenth on where they do that.
    void damageOneTablePage() {
        ASSERT_TRUE(test::damageOnePageSo("URLDATA.TPS", [this] { return onlyAPageOfRecordsIsDamaged(); }))
            << "no page of the table found";
        recorded.presenter.clear();
    }
};

TEST_F(SalvageTest, whatCanStillBeReadIsSavedWhenTheUserAgreesAndTheProgramWorksOn) {
    checkAtTheNextOpen();
    auto& locations = session->locations();
    {
        const store::TableUse use(locations);
        ASSERT_TRUE(locations.ensureOpen());
        const auto count = locations.count({});
        EXPECT_GE(count, Locations * 99 / 100);
        EXPECT_LT(count, Locations);
        store::LocationsRecord added;
        added.Location = "https://after.example/";
        added.Category = "News";
        added.Description = "Added after the repair";
        EXPECT_EQ(locations.insert(added), StoreResult::Ok);
        EXPECT_TRUE(session->damageFindings(store::StoreFile::Data).empty());
        // The full-text index is made anew from the saved records, and kept up from there on.
        const auto found = [&](const std::string& words) {
            return store::SearchIndex::matchingIds(*session,
                                                   store::SearchIndex::matchExpression(*session, words))
                .size();
        };
        EXPECT_EQ(found("site"), static_cast<std::size_t>(count));
        EXPECT_EQ(found("repair"), 1u);
        EXPECT_EQ(store::execute(session->connection(),
                                 "INSERT INTO data." + std::string(store::SearchIndex::TableName) + "(" +
                                     store::SearchIndex::TableName + ", rank) VALUES ('integrity-check', 1)"),
                  SQLITE_OK);
    }
    const auto shown = recorded.presenter.shown();
    ASSERT_EQ(captions(),
              (std::vector<std::string>{"Invalid Key", "Damaged Data File", "Damaged Data File"}));
    EXPECT_EQ(shown[1].text, "The data file URLDATA.TPS is damaged. Save what can be read?");
    EXPECT_EQ(shown[1].defaultAnswer, shell::MessageAnswer::Yes);
    EXPECT_NE(shown[2].text.find("records were saved and"), std::string::npos) << shown[2].text;
    EXPECT_NE(shown[2].text.find("The damaged file is kept as URLDATA.TPS.damaged."), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("URLDATA.TPS.damaged"));
    EXPECT_EQ(recorded.fatalCount, 0);
}

TEST_F(SalvageTest, nothingIsChangedWhenTheUserSaysNo) {
    const auto before = std::filesystem::file_size("URLDATA.TPS");
    checkAtTheNextOpen();
    recorded.presenter.queueAnswer(shell::MessageAnswer::Ok); // "Invalid Key"
    recorded.presenter.queueAnswer(shell::MessageAnswer::No);
    auto& locations = session->locations();
    const store::TableUse use(locations);
    EXPECT_FALSE(locations.ensureOpen());
    // Told what is left as it was and how to save it, and the program goes on.
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"Invalid Key", "Damaged Data File", "Damaged Data File"}));
    const auto declined = recorded.presenter.shown().back().text;
    EXPECT_EQ(declined.rfind("The data file URLDATA.TPS is damaged and was left as it is", 0), 0u)
        << declined;
    EXPECT_NE(declined.find("\"qv check-store --salvage\""), std::string::npos) << declined;
    EXPECT_EQ(recorded.fatalCount, 0);
    EXPECT_EQ(std::filesystem::file_size("URLDATA.TPS"), before);
    EXPECT_FALSE(std::filesystem::exists("URLDATA.TPS.damaged"));
    EXPECT_FALSE(std::filesystem::exists("URLDATA.TPS.rebuild"));
}

} // namespace
} // namespace qv::test
