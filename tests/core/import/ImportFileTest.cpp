/*
 * Drives the file import through the shared fixture and checks the stored rows, the categories and
 * the messages shown. A run goes through the file line by line, files each link under a category
 * chosen by the given method, skips addresses already stored and commits in batches. Hooks let a
 * test cancel, follow progress, count refresh notices, answer category questions or shrink the
 * batch. Messages pile up in recording.presenter across runs, so tests that run several imports
 * clear it before the run whose messages they check.
 */
#include "ImportFixture.h"

#include <filesystem>
#include <optional>

namespace qv::import {
namespace {

using Status = ImportOutcome::Status;
using namespace std::string_literals;

// Writes count links, one to a line, numbered from first: links(1, 2) gives site1 and site2. One
// link per line lets the cancel test equate lines with links.
std::string links(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += "<a href=\"http://site" + std::to_string(i) + ".example.com/\">Site " + std::to_string(i) +
                "</a>\n";
    }
    return text;
}

using ImportFileTest = ImportFixture;

TEST_F(ImportFileTest, ChromiumStyleExportFilesLinksUnderTheirFolders) {
    directory.copyFixture("import/chromium-bookmarks.html");
    const auto outcome = importFile("chromium-bookmarks.html");
    EXPECT_EQ(outcome.added, 5);
    // A row reads address, title, category, description, address type and a final number, with a
    // bar between them. An empty description therefore shows as two bars in a row.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{
                  "https://news.example.com/|Example News|Bookmarks bar||https|0",
                  "https://food.example.org/search?q=bread&sort=new|Bread search|Recipes & Cooking||https|0",
                  "https://food.example.org/soup|Soup &lt;quick&gt;|Recipes & Cooking||https|0",
                  "https://mail.example.net/inbox|Mail|Bookmarks bar||https|0",
                  "http://old.example.com/page.html|Old page|Other bookmarks||http|0",
              }));
    EXPECT_EQ(categoryNames(),
              (std::vector<std::string>{"Bookmarks bar", "Other bookmarks", "Recipes & Cooking"}));
    EXPECT_EQ(captions(), std::vector<std::string>{"Complete: 5 URL(s) imported. (1 already stored)"});
}

TEST_F(ImportFileTest, FirefoxStyleExportKeepsDescriptionsOfLinksOnly) {
    directory.copyFixture("import/firefox-bookmarks.html");
    EXPECT_EQ(importFile("firefox-bookmarks.html").added, 4);
    EXPECT_EQ(
        rows(),
        (std::vector<std::string>{
            "https://docs.example.com/start|Getting started|Bookmarks Menu|Where to begin with the "
            "docs|https|0",
            "https://www.example.org/participate/|Get Involved|Bookmarks Toolbar||https|0",
            "ftp://ftp.example.org/pub/|Public files|Bookmarks Toolbar|Mirror of the release archive|ftp|0",
            "mailto:team@example.com|Write to the team|Bookmarks Menu||mailto:|0",
        }));
}

TEST_F(ImportFileTest, FileThatIsNotUtf8IsReadAsWindows1252) {
    directory.copyFixture("import/windows-1252.txt");
    EXPECT_EQ(importFile("windows-1252.txt", AnyAsciiTextFile).added, 2);
    // In Windows-1252 the curly quotes are the bytes 0x93 and 0x94 and the euro sign is 0x80.
    // Reading the file as Latin-1 would turn these into control characters, so these rows tell the
    // two encodings apart.
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "http://café.example.com/menu|“best” coffee|New|“best” coffee|http|0",
                          "http://plain.example.com/|€ 5|New|€ 5|http|0",
                      }));
}

TEST_F(ImportFileTest, Utf8FileIsKeptAsWritten) {
    // The first three bytes are a UTF-8 byte order mark. It must not keep the heading from being
    // recognised, as the heading supplies the category.
    importText("\xEF\xBB\xBF<h1>日本語のリンク</h1>\r\n<a href=\"http://ja.example.com/\">café ß</a>\r\n");
    EXPECT_EQ(rows(), std::vector<std::string>{"http://ja.example.com/|café ß|日本語のリンク||http|0"});
}

TEST_F(ImportFileTest, LongAddressIsKeptWholeOnALongLine) {
    // The address has 629 characters, and the icon data makes the line longer than 200000, so a
    // fixed line or field buffer of ordinary size would cut one or the other.
    const std::string address = "https://long.example.com/" + std::string(600, 'p') + "?q=1";
    const std::string icon(200000, 'A');
    importText("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DT><A HREF=\"" + address +
               "\" ICON=\"data:image/png;base64," + icon + "\">Long</A>\n");
    const auto records = stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Location.str(), address);
    EXPECT_EQ(records[0].Description.str(), "Long");
}

// A file of NUL bytes without a line break must not be read into memory whole: a line of more than
// 64 MB is passed over.
TEST_F(ImportFileTest, LineOverTheLimitIsPassedOverAndNamedAndNulIsNeverStored) {
    std::string text = "<a href=\"http://a.example/\">A</a>\n";
    // The NUL bytes alone make up 64 MB, and the markup around them takes the line over the limit.
    // The lines before and after it must still be imported.
    text += "<a href=\"http://long.example/\">" + std::string(64 * 1024 * 1024, '\0') + "</a>\n";
    // The s suffix keeps the whole literal; as a plain C string it would end at the first NUL. The
    // NUL bytes are dropped, not treated as an end, so "c.exa", NUL, "mple" is stored as
    // "c.example".
    text += "<a href=\"http://c.exa\0mple/\">C\0D</a>\0tail\n"s;
    const auto outcome = importText(text);
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"http://a.example/|A|New||http|0",
                                                "http://c.example/|CD|New|tail|http|0"}));
    EXPECT_EQ(captions(), (std::vector<std::string>{
                              "Line Too Long: Line 2 of input.htm is longer than 64 MB and was passed over.",
                              "Complete: 2 URL(s) imported."}));
}

TEST_F(ImportFileTest, CountsOnlyWhatWasAddedAndNotifiesListsAtTheEnd) {
    importText("<a href=\"http://known.example.com/\">Known</a>\n");
    recording.presenter.clear();
    int notices = 0;
    // The third link differs from the stored one only in the case of its host and counts as
    // already stored. Two additions still give a single notice, because the lists are told once
    // per run.
    const auto outcome = importText(links(1, 2) + "<a href=\"http://KNOWN.example.com/\">Known</a>\n",
                                    HtmlDocument, MakeBestGuess, {.refreshNotice = [&] { ++notices; }});
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(outcome.alreadyStored, 1);
    EXPECT_EQ(captions(), std::vector<std::string>{"Complete: 2 URL(s) imported. (1 already stored)"});
    EXPECT_EQ(notices, 1);

    recording.presenter.clear();
    // A run that adds nothing but met links still shows its count and sends a notice, which takes
    // the total to 2. Only a file without links stays silent, as checked below.
    EXPECT_EQ(
        importText(links(1, 2), HtmlDocument, MakeBestGuess, {.refreshNotice = [&] { ++notices; }}).added, 0);
    EXPECT_EQ(captions(), std::vector<std::string>{"Complete: 0 URL(s) imported. (2 already stored)"});
    EXPECT_EQ(notices, 2);

    recording.presenter.clear();
    EXPECT_EQ(importText("no link on this line\n").added, 0);
    EXPECT_TRUE(captions().empty()) << "a file without links says nothing";
}

TEST_F(ImportFileTest, CancelKeepsWhatWasAddedAcrossBatches) {
    writeFile("many.htm", links(0, 6000));
    int lines = 0;
    std::vector<int> percents;
    ImportHooks hooks;
    // The hook is asked once per line and first says yes on call 4501, when 4500 lines with one
    // link each have been taken. That is about 75 percent of 6000, hence the bounds of 70 and 80.
    hooks.cancelRequested = [&] { return ++lines > 4500; };
    hooks.progress = [&](const ImportProgress& progress) { percents.push_back(progress.percent()); };
    // Batches of 1000 put the cancel in the middle of the fifth one, so the last 500 links are
    // kept only if cancelling commits the open batch too.
    hooks.batchWrites = 1000;
    const auto outcome = importFile("many.htm", HtmlDocument, MakeBestGuess, hooks);
    EXPECT_EQ(outcome.status, Status::Cancelled);
    EXPECT_EQ(outcome.added, 4500);
    EXPECT_EQ(captions(), std::vector<std::string>{"Complete: 4500 URL(s) imported."});
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_GT(percents.back(), 70);
    EXPECT_LT(percents.back(), 80);

    // What was added is committed: another session sees it.
    store::Session other(store);
    auto& locations = other.locations();
    store::TableUse use(locations);
    EXPECT_EQ(locations.count({.key = store::LocationsKeys::K_Location}), 4500);
    EXPECT_FALSE(session.inTransaction());
}

TEST_F(ImportFileTest, DescriptionLineAfterTheEndOfABatchStillDescribesItsLink) {
    const auto outcome =
        importText("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DT><A HREF=\"http://a.example.com/\">A</A>\n"
                   "<DD>about A\n<DT><A HREF=\"http://b.example.com/\">B</A>\n<DD>about B\n",
                   HtmlDocument, MakeBestGuess, {.batchWrites = 1});
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"http://a.example.com/|A|New|about A|http|0",
                                                "http://b.example.com/|B|New|about B|http|0"}));
}

// With every write a batch of its own, what other programs see committed at any line is never a
// link without the description line that follows it: the two go into one batch.
TEST_F(ImportFileTest, ALinkAndItsDescriptionStayInOneBatch) {
    writeFile("input.htm", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DT><A HREF=\"http://a.example/\">A</A>\n"
                           "<DD>about A\n<DT><A HREF=\"http://b.example/\">B</A>\n<DD>about B\n"
                           "<DT><A HREF=\"http://c.example/\">C</A>\n<DD>about C\n");
    std::vector<std::string> seen;
    ImportHooks hooks{.batchWrites = 1};
    // The cancel hook serves as a probe between lines: a second session sees only what has been
    // committed at that moment. It returns false so that the import runs to its end.
    hooks.cancelRequested = [&] {
        store::Session other(store);
        for (const auto& record : storedInOrderAdded(other)) {
            seen.push_back(record.Location.str() + "|" + record.SiteInfo.str());
        }
        return false;
    };
    EXPECT_EQ(importFile("input.htm", HtmlDocument, MakeBestGuess, hooks).added, 3);
    // Without this check the loop below would pass even if the probe had never seen a row. A row
    // ending in a bar has an empty description.
    EXPECT_FALSE(seen.empty());
    for (const auto& row : seen) {
        EXPECT_FALSE(row.ends_with("|")) << row << " was committed without its description";
    }
}

TEST_F(ImportFileTest, MissingFileIsCreatedEmptyAndNothingIsImported) {
    // Unlike the command line, which refuses a missing file, this import creates it and finishes
    // normally with nothing to read.
    const auto outcome = importFile("typed-name.htm");
    EXPECT_EQ(outcome.status, Status::Finished);
    EXPECT_EQ(outcome.added, 0);
    EXPECT_TRUE(std::filesystem::exists("typed-name.htm"));
    EXPECT_TRUE(captions().empty());
}

// The import window reports it and stays open: the program does not end.
TEST_F(ImportFileTest, FileThatCannotBeOpenedIsAFileAccessErrorThatEndsOnlyTheRun) {
    // A folder under the expected file name makes the open fail whatever the user's permissions
    // are; 21 is the Linux error number for a directory.
    std::filesystem::create_directory("folder.htm");
    EXPECT_EQ(importFile("folder.htm").status, Status::Failed);
    EXPECT_EQ(captions(),
              std::vector<std::string>{"File Access Error: File (ASCII file for import and export "
                                       "[ASCIIfile]) could not be opened.  Error: Is a directory (21)."});
    EXPECT_EQ(recording.presenter.shown().front().icon, shell::MessageIcon::Exclamation);
    EXPECT_EQ(recording.fatalCount, 0);
}

TEST_F(ImportFileTest, UnknownKindReadsNothing) {
    EXPECT_EQ(importText(links(1, 3), "Excel sheet").added, 0);
    EXPECT_TRUE(stored().empty());
}

// Answers category questions from a prepared list and records each question with the guess
// offered. The list needs one answer per question: at() throws if the import asks more often than
// the test foresaw.
class ScriptedAsker final : public CategoryAsker {
public:
    std::vector<std::optional<std::string>> answers; // "=" answers with the best guess
    std::vector<std::string> asked;

    std::optional<std::string> askCategory(const std::string& bestGuess,
                                           const store::LocationsRecord& location) override {
        asked.push_back(bestGuess + " for " + location.Location.str());
        auto answer = answers.at(asked.size() - 1);
        // An empty optional never equals "=", so a declined question is passed on as no answer.
        return answer == "=" ? std::optional<std::string>(bestGuess) : answer;
    }
};

TEST_F(ImportFileTest, AskForEachUrlFilesUnderTheAnswerAndCarriesItAsTheGuess) {
    addCategory("Picked");
    ScriptedAsker asker;
    // The first guess is empty. "Picked" is then offered for the second link and accepted by "=",
    // and offered again for the third, where no answer files the link under "New". That becomes
    // the fourth guess, and the last answer is cut to 30 characters, ending in "ch". The shortened
    // name is also what is added to the categories.
    asker.answers = {"Picked", "=", std::nullopt, "A choice longer than thirty characters"};
    const auto outcome = importText("http://1.example.com/ http://2.example.com/\nhttp://3.example.com/\n"
                                    "http://4.example.com/\n",
                                    AnyAsciiTextFile, AskForEachUrl, {.asker = &asker});
    EXPECT_EQ(outcome.added, 4);
    EXPECT_EQ(asker.asked, (std::vector<std::string>{
                               " for http://1.example.com/", "Picked for http://2.example.com/",
                               "Picked for http://3.example.com/", "New for http://4.example.com/"}));
    std::vector<std::string> categories;
    for (const auto& record : stored()) {
        categories.push_back(record.Category.str());
    }
    EXPECT_EQ(categories,
              (std::vector<std::string>{"Picked", "Picked", "New", "A choice longer than thirty ch"}));
    EXPECT_EQ(categoryNames(), (std::vector<std::string>{"A choice longer than thirty ch", "New", "Picked"}));
}

TEST_F(ImportFileTest, SelectedCategoryIsUsedWholeAndNeverAdded) {
    const std::string name = "A selected category of forty characters";
    addCategory(name);
    // The heading would set the category under the best guess method, but a selected category
    // overrides it. The selected name is longer than 30 characters and must not be cut as a typed
    // answer is.
    writeFile("input.htm", "<h3>Ignored</h3>" + links(1, 2));
    EXPECT_EQ(importFile("input.htm", HtmlDocument, SelectedCategory, {}, name).added, 2);
    for (const auto& record : stored()) {
        EXPECT_EQ(record.Category.str(), name);
    }

    recording.presenter.clear();
    writeFile("more.htm", links(10, 2));
    EXPECT_EQ(importFile("more.htm", HtmlDocument, SelectedCategory, {}, "Nowhere").added, 0);
    // The unknown category is reported once for each of the two links, neither of which is stored.
    EXPECT_EQ(captions(),
              std::vector<std::string>(2, "Field contents error: The value of Category must be found in "
                                          "the Categories file."));
    EXPECT_EQ(categoryNames(), std::vector<std::string>{name});
}

TEST_F(ImportFileTest, BestGuessMatchingAStoredCategoryInOtherCaseAddsNone) {
    addCategory("Tools");
    // Each heading is compared with the stored names without regard to case. Switching the
    // spelling back and forth shows that the comparison holds at every change of heading and not
    // only at the first.
    importText("<h2>TOOLS</h2>" + links(1, 1) + "<h2>Tools</h2>" + links(2, 1) + "<h2>TOOLS</h2>" +
               links(3, 1));
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(categoryNames(), std::vector<std::string>{"Tools"});
}

} // namespace
} // namespace qv::import
