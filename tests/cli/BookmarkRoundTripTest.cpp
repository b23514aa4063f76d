/*
 * Checks that exporting a collection as a bookmark file and importing it into an empty folder
 * loses nothing but what the import is known to change. A generated Collection is written straight
 * into the store in one folder, the program exports it there and imports the file in a second
 * folder. The second store is then read back directly and compared, location by location, with
 * what Collection::expected() predicts. The current directory decides which store is in use, so
 * the changes of directory have to stay in step with the calls.
 */
#include "QvProgram.h"
#include "shell/Text.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct Kept {
    std::string description;
    std::string category;
    std::string siteInfo;
    friend bool operator==(const Kept&, const Kept&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Kept;
// without it a failed comparison would print raw bytes.
void PrintTo(const Kept& kept, std::ostream* out) {
    *out << "{\"" << kept.description << "\", \"" << kept.category << "\", \"" << kept.siteInfo << "\"}";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// What the import keeps of a text: a "<" or ">" stays the character reference it was written as,
// so that no text turns into markup in a site list.
std::string asImported(const std::string& text, std::size_t width) {
    // The cut comes after the replacement, so a reference counts with its full length: "<b>" takes
    // 9 characters of the width as "&lt;b&gt;", not 3.
    return std::string(
        shell::trimRight(shell::cutToWidth(replaced(replaced(text, "<", "&lt;"), ">", "&gt;"), width)));
}

// A few hundred locations in categories of 1 to 50 characters, with the characters that markup
// gives a meaning to, other scripts, line breaks, the longest texts and blank descriptions.
class Collection final {
public:
    explicit Collection(std::size_t size) {
        const std::vector<std::string> pieces = {"Fish & Chips", "\"quoted\"", "<b>bold</b>", "Grüße",
                                                 "東京",         "it's",       "a > b",       "&amp; as text",
                                                 "&lt;i&gt;",    "plain"};
        m_categories = {"Q", "Zé", "&"};
        while (m_categories.size() < 40) {
            const auto n = m_categories.size();
            std::string name = "C" + std::to_string(n) + " ";
            // Lengths grow with n: 4 + 138/39 = 7 for n = 3 and 4 + 46 = 50 for n = 39. The number
            // at the start keeps the names distinct even when the import cuts them to 30
            // characters.
            const std::size_t length = 4 + (n * 46) / 39; // up to 50 characters
            for (std::size_t i = n; shell::characterCount(name) < length; ++i) {
                name += pieces[i % pieces.size()] + " ";
            }
            m_categories.push_back(std::string(shell::trimRight(shell::cutToWidth(name, length))));
        }
        // The fixed seed gives the same collection in every run. Plain modulo is used on the
        // numbers, since the results of the standard distributions differ between libraries.
        std::mt19937 random(26);
        for (std::size_t n = 0; n < size; ++n) {
            Record record;
            // The number n in the path makes each location unique, which expected() needs because
            // it uses the location as its key.
            record.location = "http://host" + std::to_string(n % 17) + ".example/p/" + std::to_string(n) +
                              "?a=" + std::to_string(n) + "&b=%22x%22" + (n % 11 == 0 ? "&c=\"<q>\"" : "");
            record.category = m_categories[random() % m_categories.size()];
            // Every 13th description stays blank. The longest length goes to multiples of 29 that
            // are not multiples of 13, such as n = 29.
            if (n % 13 != 0) {
                record.description = text(random, pieces, n % 29 == 0 ? 255 : 10 + random() % 60);
            }
            // The rules overlap on purpose of coverage: n = 93 is a multiple of 31 and of 3, so
            // its text of up to 1000 characters gets the two further lines as well.
            if (n % 5 != 0) {
                record.siteInfo = text(random, pieces, n % 31 == 0 ? 1000 : 5 + random() % 120);
                if (n % 3 == 0) {
                    record.siteInfo += "\nsecond line\r\nthird line";
                }
            }
            m_records.push_back(std::move(record));
        }
    }

    // The ASSERT macros need a void function and leave only this one when they fail. Store and
    // session are locals, so they are gone before the test starts the program on the same folder.
    void store() const {
        RecordingErrors errors;
        store::Store storeObject(errors.errors);
        store::Session session(storeObject);
        auto& categories = session.categories();
        store::TableUse useCategories(categories);
        for (const auto& name : m_categories) {
            store::CategoriesRecord category;
            category.Category = name;
            category.Description = "About " + name;
            ASSERT_EQ(categories.insert(category), store::StoreResult::Ok) << name;
        }
        auto& locations = session.locations();
        store::TableUse useLocations(locations);
        for (const auto& record : m_records) {
            store::LocationsRecord location;
            location.Location = record.location;
            location.Category = record.category;
            location.Description = record.description;
            location.SiteInfo = record.siteInfo;
            ASSERT_EQ(locations.insert(location), store::StoreResult::Ok) << record.location;
        }
    }

    // What the import of the exported file must give back, by location.
    std::map<std::string, Kept> expected() const {
        std::map<std::string, Kept> kept;
        for (const auto& record : m_records) {
            // A blank description comes back as the location, with its brackets turned into
            // references: record 0 ends in c="<q>" and is expected with a description ending in
            // c="&lt;q&gt;". The category is cut to 30 characters but keeps its brackets.
            kept[record.location] = {
                asImported(record.description.empty() ? record.location : record.description, 255),
                std::string(shell::trimRight(shell::cutToWidth(record.category, 30))),
                asImported(record.siteInfo, store::MemoWidth)};
        }
        return kept;
    }

private:
    struct Record {
        std::string location;
        std::string category;
        std::string description;
        std::string siteInfo;
    };

    static std::string text(std::mt19937& random, const std::vector<std::string>& pieces,
                            std::size_t length) {
        // The leading "T" keeps the text from being blank or starting with a space. Trimming after
        // the cut can leave it shorter than `length`.
        std::string text = "T";
        while (shell::characterCount(text) < length) {
            text += " " + pieces[random() % pieces.size()];
        }
        return std::string(shell::trimRight(shell::cutToWidth(text, length)));
    }

    std::vector<std::string> m_categories;
    std::vector<Record> m_records;
};

// Reads the store of the current directory. Locations come back as the result, and the names of
// all stored categories are added to `categories`, including any that no location uses.
std::map<std::string, Kept> importedLocations(std::set<std::string>& categories) {
    RecordingErrors errors;
    store::Store storeObject(errors.errors);
    store::Session session(storeObject);
    std::map<std::string, Kept> kept;
    auto& locations = session.locations();
    store::TableUse use(locations);
    auto cursor = locations.read({.key = store::LocationsKeys::K_Location});
    store::LocationsRecord record;
    while (cursor.next(record)) {
        kept[record.Location.str()] = {record.Description.str(), record.Category.str(),
                                       record.SiteInfo.str()};
    }
    auto& table = session.categories();
    store::TableUse useCategories(table);
    auto categoryCursor = table.read({.key = store::CategoriesKeys::K_Category});
    store::CategoriesRecord category;
    while (categoryCursor.next(category)) {
        categories.insert(category.Category.str());
    }
    return kept;
}

// The bookmark file taken back by the import into an empty folder: the same locations with the same
// descriptions, site information and categories, the categories cut to the 30 characters of a
// folder name as the import reads it.
TEST(BookmarkRoundTrip, ImportOfTheExportGivesTheCollectionBack) {
    TestDirectory directory;
    const Collection collection(300);
    fs::create_directory("from");
    fs::create_directory("to");
    fs::current_path("from");
    collection.store();
    const auto exported = qv({"export", "bookmarks.html", "--type", "Bookmark File"});
    ASSERT_EQ(exported.status, 0) << exported.err;

    fs::current_path("../to");
    // No type is given here, so the import has to recognise the format itself; the message checked
    // below names what it chose.
    const auto imported = qv({"import", "../from/bookmarks.html"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "300 URL(s) imported.\n");
    EXPECT_NE(imported.err.find("as HTML Document"), std::string::npos) << imported.err;

    std::set<std::string> categories;
    const auto kept = importedLocations(categories);
    const auto expected = collection.expected();
    // Equal sizes, together with the lookup of each expected location below, rule out extra
    // locations as well as missing ones.
    ASSERT_EQ(kept.size(), expected.size());
    std::set<std::string> expectedCategories;
    for (const auto& [location, wanted] : expected) {
        expectedCategories.insert(wanted.category);
        const auto found = kept.find(location);
        ASSERT_NE(found, kept.end()) << location;
        EXPECT_EQ(found->second, wanted) << location;
    }
    EXPECT_EQ(categories, expectedCategories);
}

} // namespace
} // namespace qv::test
