/*
 * Checks how the options travel between the configuration table and win.ini, and how the file
 * history limits its length. The option tests load or save through the store functions and then
 * look at the returned options, the stored rows or the password check. The history tests drive a
 * fixed clock forward, so that the age of each entry is known, and compare the names that are left
 * for each type.
 */
#include "StoreFixture.h"

#include "shell/ConfigPaths.h"
#include "shell/PasswordHash.h"
#include "store/Configuration.h"
#include "store/FileHistory.h"

namespace qv::test {
namespace {

// Reads the whole table in the order of its data type key, so callers can compare with a list
// written in that order.
std::vector<std::pair<std::string, std::string>> storedEntries(store::Session& session) {
    auto& table = session.configuration();
    store::TableUse use(table);
    auto cursor = table.read({.key = store::ConfigurationKeys::KeyDataType});
    std::vector<std::pair<std::string, std::string>> entries;
    store::ConfigurationRecord record;
    while (cursor.next(record)) {
        entries.emplace_back(record.DataType.str(), record.DataValue.str());
    }
    return entries;
}

TEST_F(StoreFixture, firstStartFillsTheDefaultsButNoBlankPassword) {
    const shell::IniFile winIni(shell::winIniPath());
    const auto options = store::loadOptions(*session, winIni);
    EXPECT_EQ(options.doubleClickAction, "Start URL");
    // Loading is what writes these three rows. The password has no row because it is blank.
    EXPECT_EQ(storedEntries(*session), (std::vector<std::pair<std::string, std::string>>{
                                           {"DoubleClickAction", "Start URL"}, {"NoTray", "0"}, {"Secure", "0"}}));
    EXPECT_TRUE(recorded.presenter.shown().empty());
}

TEST_F(StoreFixture, optionsOfAnOlderInstallationComeOverFromWinIni) {
    const shell::IniFile winIni(shell::winIniPath());
    // A write that succeeds gives a false value, so the test stops here if win.ini could not be
    // filled. The configuration table is still empty, which is why the load below takes its values
    // from the file.
    ASSERT_FALSE(winIni.write("Settings", "DoubleClickAction", "Edit Record"));
    ASSERT_FALSE(winIni.write("Settings", "Secure", "1"));
    ASSERT_FALSE(winIni.write("Settings", "Password", "Secret"));
    const auto options = store::loadOptions(*session, winIni);
    EXPECT_EQ(options.doubleClickAction, "Edit Record");
    EXPECT_EQ(options.secure, 1);
    EXPECT_TRUE(shell::isPasswordHash(options.password)) << "a password in the clear is kept only as its hash";
    // Blanks at the end do not count, but case does, as the next check shows.
    EXPECT_TRUE(store::passwordAccepted(options, "Secret  "));
    EXPECT_FALSE(store::passwordAccepted(options, "secret"));
    // A second load has to return the very same hash; hashing the stored hash once more would lock
    // the user out.
    EXPECT_EQ(store::loadOptions(*session, winIni).password, options.password);
}

TEST_F(StoreFixture, savedOptionsAreReadBackAndNoPasswordMeansNoCheck) {
    const shell::IniFile winIni(shell::winIniPath());
    store::Options options;
    options.doubleClickAction = "Edit Record";
    options.noTray = 1;
    options.secure = 1;
    options.testSecureLinks = 1;
    store::saveOptions(*session, winIni, options);
    // Reopening makes sure that the values come from the files and not from the session that saved
    // them.
    reopen();
    const auto loaded = store::loadOptions(*session, winIni);
    EXPECT_EQ(loaded.doubleClickAction, "Edit Record");
    EXPECT_EQ(loaded.noTray, 1);
    EXPECT_EQ(loaded.testSecureLinks, 1);
    EXPECT_TRUE(store::passwordAccepted(loaded, "anything")) << "secure with a blank password asks nothing";
}

// Six exports and four imports make ten entries. The fifth import drops import0.htm, the oldest
// import, although every export is older still, so six and four remain. Names come back newest
// first.
TEST_F(StoreFixture, historyKeepsTheNewestAndDropsTheOldestOfItsType) {
    shell::FixedClock clock(81000, 100);
    store::FileHistory history(*session);
    for (int i = 0; i < 6; ++i) {
        clock.set(81000 + i, 100);
        history.recordUse(store::FileHistory::Export, "export" + std::to_string(i) + ".htm", clock);
    }
    for (int i = 0; i < 4; ++i) {
        clock.set(81010 + i, 100);
        history.recordUse(store::FileHistory::Import, "import" + std::to_string(i) + ".htm", clock);
    }
    clock.set(81020, 100);
    history.recordUse(store::FileHistory::Import, "import4.htm", clock);
    EXPECT_EQ(history.names(store::FileHistory::Import),
              (std::vector<std::string>{"import4.htm", "import3.htm", "import2.htm", "import1.htm"}));
    EXPECT_EQ(history.names(store::FileHistory::Export).size(), 6u);

}

// Ten exports are stored when the first import arrives. There is no older import to drop and an
// export is not taken in its place, so the history grows to eleven.
TEST_F(StoreFixture, historyOfOnlyTheOtherTypeGrows) {
    shell::FixedClock clock(81000, 100);
    store::FileHistory history(*session);
    for (int i = 0; i < 10; ++i) {
        clock.set(81000 + i, 100);
        history.recordUse(store::FileHistory::Export, "export" + std::to_string(i) + ".htm", clock);
    }
    history.recordUse(store::FileHistory::Import, "new.htm", clock);
    EXPECT_EQ(history.names(store::FileHistory::Export).size(), 10u);
    EXPECT_EQ(history.names(store::FileHistory::Import).size(), 1u);
}

} // namespace
} // namespace qv::test
