/*
 * Checks the bookmark file that an export writes, down to the last character. The fixture fills
 * the tables with names and texts that are awkward to sort or to escape, and each test then runs
 * an export and reads the file back. One test compares a whole file and shows that order and
 * rating leave it unchanged; another looks at the part written for a single category and after a
 * cancel. The escaping of text is tested by itself first.
 */
#include "ExportFixture.h"

#include "export/HtmlEscaping.h"

namespace qv::exporting {
namespace {

// Entities written exactly &lt; or &gt; pass unchanged, while in &amp;, &ltx, &#60; and &LT; the
// ampersand itself is escaped. Line ends become numeric references, because each entry has to stay
// on one line of the file.
TEST(BookmarkText, IsEscapedAsTextOnOneLine) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"Plain words", "Plain words"},
        {"Tom & \"Jerry\" <b>", "Tom &amp; &quot;Jerry&quot; &lt;b&gt;"},
        {"a &lt;b&gt; kept as the import keeps it", "a &lt;b&gt; kept as the import keeps it"},
        {"&amp; &ltx &#60; &LT;", "&amp;amp; &amp;ltx &amp;#60; &amp;LT;"},
        {"one\r\ntwo\nthree", "one&#13;&#10;two&#10;three"},
        {"Grüße, 東京", "Grüße, 東京"},
    };
    for (const auto& [text, written] : cases) {
        // A new string for each case, since appendTextEscaped adds to what is already there.
        std::string line;
        appendTextEscaped(line, text);
        EXPECT_EQ(line, written) << text;
    }
}

class BookmarkFileTest : public ExportFixture {
protected:
    void SetUp() override {
        // Added out of order on purpose. The file lists books, Music and Zoo in an order that
        // ignores case; by character code books would come last.
        for (const auto* name : {"", "_Before All", "_After All", "Zoo", "books", "Music & <Sound>"}) {
            addCategory(name);
        }
        setDescription("books", "Read me");
        setDescription("Zoo", "Animals\nand more");
        addLocation("", "http://nowhere.example/", "No category");
        addLocation("Zoo", "http://zoo.example/", "Zoo");
        // The category is spelled in capitals but belongs to the same folder as "Music & <Sound>".
        // The empty description makes the file show the location as the text of the link.
        addLocation("MUSIC & <SOUND>", "http://b.example/", "", 0, "Line 1\nLine 2 &lt;kept&gt; <tag>");
        addLocation("Music & <Sound>", "http://a.example/?q=1&r=\"2\"", "Tom & \"Jerry\" <b>", 7);
        addLocation("_Before All", "http://before.example/", "Before");
        setLastVisit("http://a.example/?q=1&r=\"2\"", *shell::dayNumber(2024, 1, 2));
    }

    // Fetches the whole record by its key and changes one field, so update leaves the others as
    // they were. A failed ASSERT ends only this helper, not SetUp, but the test body is then not
    // run.
    void setDescription(const std::string& category, const std::string& description) {
        auto& categories = session.categories();
        store::TableUse use(categories);
        store::CategoriesRecord wanted;
        wanted.Category = category;
        store::CategoriesRecord record;
        ASSERT_EQ(categories.fetch(store::CategoriesKeys::K_Category, wanted, record),
                  store::StoreResult::Ok);
        record.Description = description;
        ASSERT_EQ(categories.update(record), store::StoreResult::Ok);
    }

    void setLastVisit(const std::string& location, shell::DayNumber day) {
        auto& locations = session.locations();
        // Lives until the method ends, so that both fetch and update happen while the table is in
        // use.
        store::TableUse use(locations);
        store::LocationsRecord wanted;
        wanted.Location = location;
        store::LocationsRecord record;
        ASSERT_EQ(locations.fetch(store::LocationsKeys::K_Location, wanted, record), store::StoreResult::Ok);
        record.LastVisit = day;
        ASSERT_EQ(locations.update(record), store::StoreResult::Ok);
    }
};

// Folders in category order, each with its locations in location order; the order, site
// information and rating choices change nothing.
TEST_F(BookmarkFileTest, WritesEveryCategoryAsAFolderOfItsLocations) {
    // The locations without a category come first, outside any folder. books has a folder without
    // any locations but with its description; _After All, which has neither, does not appear.
    // LAST_VISIT is in seconds since 1970: 1704153600 is midnight UTC on 2 January 2024.
    const std::string expected =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>Bookmarks</TITLE>\n"
        "<H1>Bookmarks</H1>\n"
        "<DL><p>\n"
        "    <DT><A HREF=\"http://nowhere.example/\">No category</A>\n"
        "    <DT><H3>_Before All</H3>\n"
        "    <DL><p>\n"
        "        <DT><A HREF=\"http://before.example/\">Before</A>\n"
        "    </DL><p>\n"
        "    <DT><H3>books</H3>\n"
        "    <DD>Read me\n"
        "    <DL><p>\n"
        "    </DL><p>\n"
        "    <DT><H3>Music &amp; &lt;Sound&gt;</H3>\n"
        "    <DL><p>\n"
        "        <DT><A HREF=\"http://a.example/?q=1&amp;r=&quot;2&quot;\" LAST_VISIT=\"1704153600\">"
        "Tom &amp; &quot;Jerry&quot; &lt;b&gt;</A>\n"
        "        <DT><A HREF=\"http://b.example/\">http://b.example/</A>\n"
        "        <DD>Line 1&#10;Line 2 &lt;kept&gt; &lt;tag&gt;\n"
        "    </DL><p>\n"
        "    <DT><H3>Zoo</H3>\n"
        "    <DD>Animals&#10;and more\n"
        "    <DL><p>\n"
        "        <DT><A HREF=\"http://zoo.example/\">Zoo</A>\n"
        "    </DL><p>\n"
        "</DL><p>\n";
    auto chosen = settings(BookmarkFile, "bookmarks.html");
    ASSERT_EQ(run(chosen).status, ExportOutcome::Status::Finished);
    EXPECT_EQ(readFile("bookmarks.html"), expected);

    // By description the empty one at b.example would come before "Tom", so an order that took
    // effect would swap the two links in the Music folder.
    chosen.order = DescriptionOrder;
    chosen.rating = true;
    const auto outcome = run(chosen);
    EXPECT_EQ(outcome.locations, 5);
    EXPECT_EQ(outcome.files, std::vector<std::string>{"bookmarks.html"});
    EXPECT_EQ(readFile("bookmarks.html"), expected);
    EXPECT_TRUE(recorded.presenter.shown().empty());
}

TEST_F(BookmarkFileTest, SelectedCategoryAndCancelWriteOnlyTheFoldersReached) {
    auto chosen = settings(BookmarkFile, "bookmarks.html");
    chosen.categories = SelectedCategory;
    // The category is found whatever its case, and the file shows the name as stored.
    chosen.category = "BOOKS";
    ASSERT_EQ(run(chosen).locations, 0);
    auto lines = linesOf(readFile("bookmarks.html"));
    // Skips the four lines of the heading, which are the same for every bookmark file.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{"<DL><p>", "    <DT><H3>books</H3>", "    <DD>Read me", "    <DL><p>",
                                        "    </DL><p>", "</DL><p>"}));

    int asked = 0;
    ExportHooks hooks;
    // Answers no twice and yes from the third call on. By then the location without a category and
    // the one in _Before All are written.
    hooks.cancelRequested = [&] { return ++asked > 2; };
    EXPECT_EQ(run(settings(BookmarkFile, "bookmarks.html"), hooks).status, ExportOutcome::Status::Cancelled);
    lines = linesOf(readFile("bookmarks.html"));
    // A cancelled export still closes the open folder and the outer list, so the file stays well
    // formed.
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 4, lines.end()),
        (std::vector<std::string>{"    <DL><p>", "        <DT><A HREF=\"http://before.example/\">Before</A>",
                                  "    </DL><p>", "</DL><p>"}));
}

} // namespace
} // namespace qv::exporting
