/*
 * Follows favorites from where they are found to where they are stored. findFavoritesSources names
 * the places to import from; walkFavoritesFolder and readChromiumBookmarks each turn one such
 * place into a FavoritesList of entries and problems; favoriteLocation makes a record of an entry,
 * and FavoritesImport stores the entries batch by batch. The helpers turn lists into plain lines,
 * so one comparison covers both content and order. Tests that create a TestDirectory use relative
 * file names inside it, so it has to be constructed before the first file is made.
 */
#include "import/ChromiumBookmarks.h"
#include "import/FavoriteLocation.h"
#include "import/FavoritesFolderWalk.h"
#include "import/FavoritesImport.h"
#include "import/FavoritesSources.h"
#include "import/ShellFolders.h"

#include "ImportFixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace qv::import {
namespace {

namespace fs = std::filesystem;

// relative path|address of every favorite, in list order.
std::vector<std::string> listed(const FavoritesList& list) {
    std::vector<std::string> lines;
    for (const auto& entry : list.entries) {
        // An entry without an address still gives a line, which then ends in the bar.
        lines.push_back(entry.relativePath + "|" + entry.address);
    }
    return lines;
}

std::vector<std::string> problemsOf(const FavoritesList& list) {
    std::vector<std::string> lines;
    for (const auto& problem : list.problems) {
        // describe() puts the file before the message, with a colon between them.
        lines.push_back(describe(problem));
    }
    return lines;
}

// Works on a copy, so a test may add links or change permissions without touching the shared test
// data. The absolute path is returned because the expected file names are built from it.
fs::path copyTree(const std::string& fixture, const fs::path& to) {
    fs::copy(test::testDataDir() / fixture, to, fs::copy_options::recursive);
    return fs::absolute(to);
}

// Shared by two suites that apply different rules to the same kind of input. The folders run from
// the outermost to the innermost.
struct CategoryCase {
    const char* name;
    std::vector<std::string> folders;
    std::string category;
};

// The case's name, not its bytes, in the test's listing (its addresses change with every build).
void PrintTo(const CategoryCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FavoriteCategory : public testing::TestWithParam<CategoryCase> {};

TEST_P(FavoriteCategory, ComesFromTheFolders) {
    EXPECT_EQ(favoriteCategory(GetParam().folders), GetParam().category);
}

// Folder names are joined with a colon and a blank as long as the result so far is under 15
// characters, and the whole is cut to 50. "Fourteen chars" has 14, so "Deeper" is added; that
// makes 22, and "More" is left out. "Fifteen chars!!" has 15 and stands alone. The count is in
// characters: "Ünïcödé Straße" has 14 of them but 19 bytes, so it still takes another folder.
// Untitled folders and one named Internet Explorer are skipped, and that name is used when there
// are no folders.
INSTANTIATE_TEST_SUITE_P(
    Rows, FavoriteCategory,
    testing::Values(
        CategoryCase{"TopFolder", {}, "Internet Explorer"},
        CategoryCase{"FolderInAFolder", {"News", "Sports"}, "News: Sports"},
        CategoryCase{"JoinsWhileShort", {"A", "B", "C"}, "A: B: C"},
        CategoryCase{"LongFolderAlone", {"Tools and Hardware Shop", "Hand"}, "Tools and Hardware Shop"},
        CategoryCase{"StopsOnceLong", {"Fourteen chars", "Deeper", "More"}, "Fourteen chars: Deeper"},
        CategoryCase{"FifteenIsLongAlready", {"Fifteen chars!!", "Deeper"}, "Fifteen chars!!"},
        CategoryCase{"CountsCharactersNotBytes", {"Ünïcödé Straße", "X"}, "Ünïcödé Straße: X"},
        CategoryCase{"FolderNamedLikeTheTop", {"Internet Explorer", "Sub"}, "Sub"},
        CategoryCase{"CutTo50", {"Short", std::string(60, 'x')}, "Short: " + std::string(43, 'x')},
        CategoryCase{"LongFirstFolderCut", {std::string(60, 'y')}, std::string(50, 'y')},
        CategoryCase{"BrowserToolbar", {"Bookmarks Toolbar", "Work", "Team"}, "Bookmarks Toolbar"},
        CategoryCase{"UntitledFolderNamesNothing", {"", "Work"}, "Work"},
        CategoryCase{"FolderNameOnOneLine", {"Two\nlines", "Tab\tbed"}, "Two lines: Tab bed"}),
    [](const testing::TestParamInfo<CategoryCase>& info) { return std::string(info.param.name); });

// A browser's bookmark: the innermost folder names it, as in the browser's own export read back.
class BookmarkCategory : public testing::TestWithParam<CategoryCase> {};

TEST_P(BookmarkCategory, IsTheInnermostFolder) {
    FolderRef folder;
    for (const auto& name : GetParam().folders) {
        // Each folder is hung under the one before, starting from an empty reference, so after the
        // loop folder is the innermost and its parents lead back to the top.
        folder = subfolder(folder, name);
    }
    EXPECT_EQ(bookmarkCategory(folder), GetParam().category);
}

// Unlike the category of a shortcut, nothing is joined here and the cut comes at 30 characters,
// not 50. A name of blanks alone becomes "New", and white space in front of a name is dropped.
INSTANTIATE_TEST_SUITE_P(
    Rows, BookmarkCategory,
    testing::Values(CategoryCase{"TopFolder", {"Bookmarks Toolbar"}, "Bookmarks Toolbar"},
                    CategoryCase{"InnermostFolder", {"Other bookmarks", "Work", "Team"}, "Team"},
                    CategoryCase{"CutTo30", {"Bookmarks Menu", std::string(40, 'z')}, std::string(30, 'z')},
                    CategoryCase{"UntitledFolder", {"Bookmarks Menu", " "}, "New"},
                    CategoryCase{"LeadingWhiteSpace", {"Bookmarks bar", "\t Travel"}, "Travel"}),
    [](const testing::TestParamInfo<CategoryCase>& info) { return std::string(info.param.name); });

TEST(FavoriteLocation, ShortcutNamesLoseTheirExtensionTitlesStayWhole) {
    FavoritesList list;
    // The last argument is true for a shortcut file and false for a browser's title. With it set,
    // the ending .url is removed in either case of letters; without it, a title that contains .url
    // is kept whole.
    list.add({"News", "Sports"}, "Daily.url", "http://daily.example.com/", "/f/News/Sports/Daily.url", true);
    list.add({}, "Shout.URL", "http://shout.example.com/", "/f/Shout.URL", true);
    list.add({"Bar"}, "Read the .url guide", "http://guide.example.com/", "/p/places.sqlite", false);
    const auto daily = favoriteLocation(list.entries[0]);
    EXPECT_EQ(daily.Description.str(), "Daily");
    EXPECT_EQ(daily.Category.str(), "News: Sports");
    EXPECT_EQ(daily.SiteInfo.str(), "News/Sports/Daily.url");
    EXPECT_EQ(daily.OriginalFilename.str(), "/f/News/Sports/Daily.url");
    EXPECT_EQ(daily.Keyword.str(), "http"); // as every other way in gives it
    EXPECT_EQ(favoriteLocation(list.entries[1]).Description.str(), "Shout");
    EXPECT_EQ(favoriteLocation(list.entries[2]).Description.str(), "Read the .url guide");
    EXPECT_EQ(favoriteLocation(list.entries[2]).Category.str(), "Bar");
}

// The question before an import names what is copied: the Favorites folder keeps its old wording.
TEST(FavoritesSources, TheQuestionNamesTheSource) {
    const auto folder =
        importQuestion({FavoritesSourceKind::Folder, FavoritesFolderSource, "/home/u/Favorites"});
    EXPECT_EQ(folder.caption, "Import from IE");
    EXPECT_EQ(folder.text, "This process will copy all of your Microsoft Internet Explorer bookmarks in the "
                           "Quorvane database.  Do you wish to proceed?");
    // The source name is split at its colon: the browser goes into the caption, and the text names
    // the profile as well.
    const auto firefox = importQuestion({FavoritesSourceKind::Firefox, "Firefox: default-esr", "/p"});
    EXPECT_EQ(firefox.caption, "Import from Firefox");
    EXPECT_EQ(firefox.text,
              "This process will copy all of your Firefox bookmarks (profile default-esr) in the "
              "Quorvane database.  Do you wish to proceed?");
    EXPECT_EQ(importQuestion({FavoritesSourceKind::Chromium, "Google Chrome: Work", "/c"}).caption,
              "Import from Google Chrome");
}

TEST(FavoritesFolderWalk, ListsEveryFileSortedWithTheAddressesOfShortcuts) {
    test::TestDirectory directory;
    const auto root = copyTree("import/favorites", "Favorites");
    const auto list = walkFavoritesFolder(root);
    // The order is that of the bytes in the relative path, which puts "notes.txt" after all the
    // capitals. A shortcut without an address and a file that is no shortcut stay in the list with
    // an empty address, so the tree gives seven entries but five links.
    EXPECT_EQ(listed(list),
              (std::vector<std::string>{"Café/Menu.url|http://cafe.example.com/", "Café/No Address.url|",
                                        "News/Mixed.URL|http://mixed.example.com/?a=1&b=2",
                                        "News/Sports/Daily.url|http://sports.example.com/daily",
                                        "Plain.url|http://plain.example.com/",
                                        "Tools and Hardware Shop/Hand/Saw.url|http://tools.example.com/saw",
                                        "notes.txt|"}));
    // The streamed part is evaluated only when the check fails, and then there is a problem to
    // show; front() is not reached on an empty list.
    EXPECT_TRUE(list.problems.empty()) << problemsOf(list).front();
    EXPECT_EQ(list.entries[3].originalFile, root.string() + "/News/Sports/Daily.url");
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(walkFavoritesFolder(directory.path() / "nowhere").entries.empty());
}

TEST(FavoritesFolderWalk, BadFilesAreReportedAndTheRestIsRead) {
    test::TestDirectory directory;
    const auto root = copyTree("import/favorites", "Favorites");
    // The target is resolved from the folder that holds the link, so ".." inside News leads back
    // to the root of the walk.
    fs::create_directory_symlink("..", root / "News" / "Loop");
    fs::create_directories("Outside");
    std::ofstream("Outside/Out.url") << "[InternetShortcut]\nURL=http://out.example.com/\n";
    // An absolute target, since a relative one would be looked up from inside Favorites. Two links
    // lead to the same outside folder, to show that it is read once.
    fs::create_directory_symlink(directory.path() / "Outside", root / "Elsewhere");
    fs::create_directory_symlink(directory.path() / "Outside", root / "Elsewhere again");
    {
        // The block closes the stream, so the shortcut's text is in the file before the file is
        // stretched to 100 MB. The start of the file is therefore a good shortcut, and its size is
        // the reason for the refusal.
        std::ofstream huge(root / "Huge.url");
        huge << "[InternetShortcut]\nURL=http://huge.example.com/\n";
    }
    fs::resize_file(root / "Huge.url", 100u * 1024 * 1024); // sparse: costs no disk
    // The name holds the single Latin-1 byte for é, which is not valid UTF-8. The list is expected
    // to give it in UTF-8.
    std::ofstream(root / "Caf\xe9 au lait.url") << "[InternetShortcut]\nURL=http://latte.example.com/\n";

    const auto list = walkFavoritesFolder(root);
    const auto lines = listed(list);
    const auto has = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("Café au lait.url|http://latte.example.com/"));
    // A refused file keeps its place in the list, without an address.
    EXPECT_TRUE(has("Huge.url|"));
    EXPECT_TRUE(has("News/Sports/Daily.url|http://sports.example.com/daily"));
    // Either of the two links may be the one that is followed, so the test asks for exactly one:
    // the comparison of two bools is true when they differ.
    const bool outsideOnce = has("Elsewhere again/Out.url|http://out.example.com/") !=
                             has("Elsewhere/Out.url|http://out.example.com/");
    EXPECT_TRUE(outsideOnce);
    EXPECT_EQ(lines.size(), 10u); // the fixture's 7, the huge file, the latte and the outside shortcut
    auto problems = problemsOf(list);
    // Sorting by path puts the second link to Outside first, then Huge.url, then News/Loop. The
    // first is not compared, because which of the two links it names is left open.
    std::sort(problems.begin(), problems.end());
    ASSERT_EQ(problems.size(), 3u); // the huge file, the loop, and the second way to Outside
    EXPECT_EQ(problems[1], (root / "Huge.url").string() + ": too large for an Internet shortcut (100 MB)");
    EXPECT_EQ(problems[2],
              (root / "News" / "Loop").string() + ": leads to a folder already read; not followed");
}

// An empty report, from a failed pipe or a child that could not give root up, has no entries and
// no problems, so it fails the test's checks instead of passing them.
struct WalkReport {
    std::size_t entries = 0;
    std::vector<std::string> problems;
};

// The walk as a user who may not read every folder sees it. Root reads them all, so there the walk
// runs in a child process that has given root up.
WalkReport walkAsOrdinaryUser(const fs::path& root) {
    // Without root, permissions already apply to this process and no child is needed.
    if (::geteuid() != 0) {
        const auto list = walkFavoritesFolder(root);
        return {list.entries.size(), problemsOf(list)};
    }
    int ends[2];
    if (::pipe(ends) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    // The child leaves through _exit, so the destructors and exit handlers of the test program do
    // not run a second time in the copy.
    if (child == 0) {
        ::close(ends[0]);
        std::string report;
        // The group has to go first: once the user is no longer root, the process may not change
        // its group any more.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const auto list = walkFavoritesFolder(root);
            // The first line is the number of entries and each line after it is one problem; the
            // parent takes the text apart in the same order.
            report = std::to_string(list.entries.size()) + "\n";
            for (const auto& line : problemsOf(list)) {
                report += line + "\n";
            }
        }
        [[maybe_unused]] const auto written = ::write(ends[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    // read() returns 0 only when every writing end is closed, so the parent had to close its own
    // before this loop. The child is waited for after the reading, because a child facing a full
    // pipe would block and never end.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    WalkReport report;
    std::istringstream lines(text);
    std::string line;
    // No first line means the child sent nothing, and the report stays empty.
    if (std::getline(lines, line)) {
        report.entries = std::stoul(line);
    }
    while (std::getline(lines, line)) {
        report.problems.push_back(line);
    }
    return report;
}

TEST(FavoritesFolderWalk, AnUnreadableFolderIsReported) {
    test::TestDirectory directory;
    const auto root = copyTree("import/favorites", "Favorites");
    // Execute permission without read permission lets other users pass through this folder to the
    // tree below it but not list it. Without it the walk in the child would fail before it came to
    // News.
    fs::permissions(directory.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(root / "News", fs::perms::none);
    const auto report = walkAsOrdinaryUser(root);
    // Given back before the checks, so the folder can be opened and removed again whatever they
    // find.
    fs::permissions(root / "News", fs::perms::owner_all);
    EXPECT_EQ(report.problems,
              std::vector<std::string>{(root / "News").string() + ": cannot be read (Permission denied)"});
    // The seven files of the fixture less the two under News, Mixed.URL and Sports/Daily.url.
    EXPECT_EQ(report.entries, 5u);
}

class FavoritesImportTest : public ImportFixture {
protected:
    // Runs batches until the entries are used up. The result is the number of links added, which
    // is lower than the number of entries when some have no address or are stored already.
    long importAll(const FavoritesList& list, std::size_t perBatch = 20) {
        FavoritesImport run(session, list.entries);
        while (!run.finished()) {
            EXPECT_TRUE(run.addNext(perBatch));
        }
        return run.added();
    }

    std::vector<std::string> locationRows() {
        std::vector<std::string> lines;
        for (const auto& r : stored()) {
            lines.push_back(r.Location.str() + "|" + r.Description.str() + "|" + r.Category.str() + "|" +
                            r.SiteInfo.str());
        }
        return lines;
    }
};

TEST_F(FavoritesImportTest, AddsEveryShortcutOnceUnderItsFolderCategory) {
    addCategory("News");
    const auto root = copyTree("import/favorites", "Favorites");
    const auto list = walkFavoritesFolder(root);
    // Batches of two spread the work over several commits. Of the seven entries the two without an
    // address add nothing, which leaves five.
    EXPECT_EQ(importAll(list, 2), 5);
    EXPECT_EQ(locationRows(), (std::vector<std::string>{
                                  "http://cafe.example.com/|Menu|Café|Café/Menu.url",
                                  "http://mixed.example.com/?a=1&b=2|Mixed|News|News/Mixed.URL",
                                  "http://sports.example.com/daily|Daily|News: Sports|News/Sports/Daily.url",
                                  "http://plain.example.com/|Plain|Internet Explorer|Plain.url",
                                  "http://tools.example.com/saw|Saw|Tools and Hardware Shop|"
                                  "Tools and Hardware Shop/Hand/Saw.url",
                              }));
    EXPECT_EQ(stored()[2].OriginalFilename.str(), root.string() + "/News/Sports/Daily.url");
    // Hand has no part in a category, because "Tools and Hardware Shop" is already past the length
    // at which folders stop being joined.
    EXPECT_EQ(categoryNames(), (std::vector<std::string>{"Café", "Internet Explorer", "News", "News: Sports",
                                                         "Tools and Hardware Shop"}));
    EXPECT_TRUE(captions().empty()); // the category that was there already is no error

    // The same list once more: each address is already stored, so the run reaches its end without
    // adding a link.
    EXPECT_EQ(importAll(list), 0);
    EXPECT_EQ(stored().size(), 5u);
    EXPECT_EQ(FavoritesImport::countText(0), "0 bookmark(s) imported.");
}

TEST_F(FavoritesImportTest, EachBatchIsCommittedSoOthersWriteBetweenAndAnEarlyEndKeepsThem) {
    FavoritesList list;
    for (int i = 0; i < 50; ++i) {
        list.add({"Batch"}, "Site " + std::to_string(i) + ".url",
                 "http://site" + std::to_string(100 + i) + ".example.com/", "", true);
    }
    // A second session on the same store plays the other window, with its own connection to write
    // through.
    store::Session other(store);
    store::TableUse otherUse(other.categories());
    {
        FavoritesImport run(session, list.entries);
        ASSERT_TRUE(run.addNext(20));
        EXPECT_EQ(run.position(), 20u);
        // With no time to wait, this transaction can begin only if the first batch has already let
        // go of the database.
        store::Transaction between(other, std::chrono::milliseconds(0));
        ASSERT_TRUE(between.active());

        // While another window writes, a batch waits a moment and then gives up, losing nothing.
        EXPECT_FALSE(run.addNext(20));
        // The position has not moved, so the next call tries the same twenty entries again.
        EXPECT_EQ(run.position(), 20u);
        EXPECT_EQ(captions().back().substr(0, 22), "Transaction cancelled:");
        // Ends the other window's write; the batch that was refused now goes through and brings
        // the count to 40.
        ASSERT_TRUE(between.commit());
        ASSERT_TRUE(run.addNext(20));
        EXPECT_EQ(run.added(), 40);
    }
    // The run was dropped with ten entries to go, and the two batches it had committed remain.
    EXPECT_EQ(stored().size(), 40u);
}

TEST(ChromiumBookmarks, ReadsEveryRootWithItsFoldersAndNames) {
    test::TestDirectory directory;
    fs::create_directory("Default");
    fs::copy_file(test::testDataDir() / "import/chromium/Bookmarks", "Default/Bookmarks");
    const auto list = readChromiumBookmarks("Default");
    // Sorted by path, like the list of a folder walk, so Mobile bookmarks comes before Other
    // bookmarks.
    EXPECT_EQ(listed(list),
              (std::vector<std::string>{
                  "Bookmarks bar/Search \"quoted\" — Ünïcödé|https://search.example.com/?q=%22x%22",
                  "Bookmarks bar/Work/Mail|https://mail.example.com/",
                  "Bookmarks bar/Work/Team/Team wiki|https://wiki.example.com/team",
                  "Mobile bookmarks/Phone news|https://news.example.com/mobile",
                  "Other bookmarks/Recipes|https://food.example.com/recipes"}));
    EXPECT_TRUE(list.problems.empty());
    EXPECT_EQ(list.entries[0].name, "Search \"quoted\" — Ünïcödé");
    EXPECT_EQ(list.entries[0].originalFile, "Default/Bookmarks");
    // A browser's bookmark goes under its innermost folder, as the browser's own export would put it.
    EXPECT_EQ(favoriteLocation(list.entries[1]).Category.str(), "Work");
    // The folders above Team are not joined to it.
    EXPECT_EQ(favoriteLocation(list.entries[2]).Category.str(), "Team");
    EXPECT_EQ(favoriteLocation(list.entries[4]).Category.str(), "Other bookmarks");
}

TEST(ChromiumBookmarks, AFileThatBreaksOffKeepsWhatCameBefore) {
    test::TestDirectory directory;
    std::ifstream in(test::testDataDir() / "import/chromium/Bookmarks", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::create_directories("Cut");
    // Cuts the file just before the name "Team", when the bookmark inside that folder has been
    // read but neither its folder's name nor that of the folder around it.
    std::ofstream("Cut/Bookmarks", std::ios::binary) << whole.substr(0, whole.find("\"Team\""));
    const auto cut = readChromiumBookmarks("Cut");
    // The names of the folders still open came after their bookmarks.
    EXPECT_EQ(listed(cut),
              (std::vector<std::string>{
                  "Bookmarks bar///Team wiki|https://wiki.example.com/team",
                  "Bookmarks bar/Search \"quoted\" — Ünïcödé|https://search.example.com/?q=%22x%22"}));
    // The break is reported once, beside the bookmarks that were saved. In the path above, the two
    // unnamed folders leave nothing between their slashes, hence three in a row.
    ASSERT_EQ(cut.problems.size(), 1u);
    EXPECT_EQ(cut.problems[0].file, "Cut/Bookmarks");
    EXPECT_TRUE(cut.problems[0].text.starts_with("cannot be read to its end")) << cut.problems[0].text;

    fs::create_directories("Text");
    std::ofstream("Text/Bookmarks") << "not json at all";
    EXPECT_EQ(readChromiumBookmarks("Text").problems.size(), 1u);
    const auto missing = readChromiumBookmarks("Missing");
    EXPECT_EQ(problemsOf(missing), std::vector<std::string>{"Missing/Bookmarks: No such file or directory"});
}

// Folders nested `depth` deep under the bookmark bar, with one bookmark in the innermost.
std::string nestedBookmarks(int depth) {
    // The bookmark bar counts as the first level, so the loops open and close depth - 1 folders; a
    // depth of 1 puts the bookmark directly in the bar.
    std::string json = "{\"roots\":{\"bookmark_bar\":{\"name\":\"Bookmarks bar\",\"children\":[";
    for (int level = 1; level < depth; ++level) {
        json += "{\"type\":\"folder\",\"name\":\"L\",\"children\":[";
    }
    json += "{\"type\":\"url\",\"name\":\"Deep\",\"url\":\"https://deep.example.com/\"}";
    for (int level = 1; level < depth; ++level) {
        json += "]}";
    }
    // Closes the list of children, the bar, the roots and the outer object, in that order.
    return json + "]}}}";
}

TEST(ChromiumBookmarks, HostileFilesAreRefusedByNameWithoutWaitingOrGrowing) {
    test::TestDirectory directory;
    for (const auto* profile : {"Pipe", "Device", "Folder", "Deep", "Deepest"}) {
        fs::create_directory(profile);
    }
    // Opening a pipe for reading normally blocks until somebody writes to it, so a reader that did
    // not look at the kind of file first would hang here.
    ASSERT_EQ(::mkfifo("Pipe/Bookmarks", 0600), 0);
    // This device never comes to an end; reading it whole would take ever more memory.
    fs::create_symlink("/dev/zero", "Device/Bookmarks");
    fs::create_directory("Folder/Bookmarks");
    std::ofstream("Deep/Bookmarks") << nestedBookmarks(20000);
    // Exactly at the limit of 1000 levels, which is still read, while the 20000 above are refused.
    std::ofstream("Deepest/Bookmarks") << nestedBookmarks(1000);
    for (const auto& [profile, text] : std::vector<std::pair<std::string, std::string>>{
             {"Pipe", "is a named pipe, not a file"},
             {"Device", "is a device, not a file"},
             {"Folder", "is a folder, not a file"},
             {"Deep", "holds folders nested deeper than 1000 levels and is not read"}}) {
        const auto list = readChromiumBookmarks(profile);
        EXPECT_EQ(problemsOf(list), std::vector<std::string>{profile + "/Bookmarks: " + text});
        EXPECT_TRUE(list.entries.empty()) << profile;
    }
    const auto deepest = readChromiumBookmarks("Deepest");
    EXPECT_TRUE(deepest.problems.empty());
    ASSERT_EQ(deepest.entries.size(), 1u);
    // The bar has depth 1, so the innermost of the 999 folders under it has depth 1000.
    EXPECT_EQ(deepest.entries[0].folder->depth, 1000u);
    EXPECT_EQ(favoriteLocation(deepest.entries[0]).Category.str(), "L");
}

TEST(FavoritesSources, FindsTheFolderAndEveryBrowserProfileOnce) {
    test::TestDirectory directory;
    const auto home = directory.path() / "home";
    const auto config = directory.path() / "config";
    const auto firefox = home / ".mozilla" / "firefox";
    fs::create_directories(firefox / "abcd.default-release");
    fs::create_directories(firefox / "stray.profile");
    // This profile gets no places.sqlite, which is why it is missing from the sources expected
    // below.
    fs::create_directories(firefox / "empty.profile");
    std::ofstream(firefox / "abcd.default-release" / "places.sqlite") << "";
    std::ofstream(firefox / "stray.profile" / "places.sqlite") << "";
    // The first profile is mentioned by two sections but must be listed once, and ghost points to
    // a folder that does not exist and is left out. The stray profile does not appear here at all;
    // it is found by its folder and named after it.
    std::ofstream(firefox / "profiles.ini") << "[Install4F96D1932A9F858E]\nDefault=abcd.default-release\n\n"
                                               "[Profile1]\nName=ghost\nIsRelative=1\nPath=missing\n\n"
                                               "[Profile0]\nName=default-release\nIsRelative=1\n"
                                               "Path=abcd.default-release\n";
    for (const auto* profile : {"chromium/Default", "chromium/Profile 1", "google-chrome/Default"}) {
        fs::create_directories(config / profile);
        std::ofstream(config / profile / "Bookmarks") << "{}";
    }
    // Gives a name to Default and to a Profile 9 that has no folder and so is not listed. Profile
    // 1 has no name here, and Google Chrome has no such file, so those two go by their folder
    // names.
    std::ofstream(config / "chromium" / "Local State")
        << R"({"profile": {"info_cache": {"Default": {"name": "Person 1"}, "Profile 9": {"name": "Gone"}}}})";

    const auto sources = findFavoritesSources(home / "Favorites", {home, config});
    std::vector<std::string> names;
    for (const auto& source : sources) {
        names.push_back(source.name);
    }
    // The Favorites folder comes first although it was never created; after it come Firefox,
    // Chromium and Google Chrome.
    EXPECT_EQ(names, (std::vector<std::string>{"Favorites folder", "Firefox: default-release",
                                               "Firefox: stray.profile", "Chromium: Person 1",
                                               "Chromium: Profile 1", "Google Chrome: Default"}));
    EXPECT_EQ(sources[1].path, firefox / "abcd.default-release");
    EXPECT_EQ(sources[1].kind, FavoritesSourceKind::Firefox);
    EXPECT_EQ(sources[5].kind, FavoritesSourceKind::Chromium);
    EXPECT_EQ(sources[0].path, home / "Favorites");
}

TEST(ShellFolders, UserDirectoriesWithTheirDefaultsAndTheFavoritesFolder) {
    test::TestDirectory directory;
    const auto config = directory.path() / "config";
    std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\r\n"
                                                "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\r\n"
                                                "XDG_MUSIC_DIR=\"/srv/music\"\n"
                                                "XDG_PROJECTS_DIR=\"$HOME/Projects\"\n";
    const auto folders = readShellFolders("/home/me", config, "/home/me/Favorites");
    EXPECT_EQ(folders.source, (config / "user-dirs.dirs").string());
    std::vector<std::string> lines;
    for (const auto& folder : folders.folders) {
        lines.push_back(folder.name + "=" + folder.path);
    }
    // The eight usual folders come first in a fixed order, each from the file or else as a default
    // under the home folder. The additional PROJECTS entry follows them and Favorites ends the
    // list. $HOME is replaced by the home folder passed in, and the carriage return at the end of
    // a line must not become part of a path.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "XDG_DESKTOP_DIR=/home/me/Desktop", "XDG_DOWNLOAD_DIR=/home/me/Incoming",
                         "XDG_TEMPLATES_DIR=/home/me/Templates", "XDG_PUBLICSHARE_DIR=/home/me/Public",
                         "XDG_DOCUMENTS_DIR=/home/me/Documents", "XDG_MUSIC_DIR=/srv/music",
                         "XDG_PICTURES_DIR=/home/me/Pictures", "XDG_VIDEOS_DIR=/home/me/Videos",
                         "XDG_PROJECTS_DIR=/home/me/Projects", "Favorites=/home/me/Favorites"}));
}

} // namespace
} // namespace qv::import
