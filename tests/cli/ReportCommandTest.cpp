/*
 * Drives the qv program from outside and reads its PDF reports back as text. Each test gets a
 * fresh test directory that SetUp fills through qv import and qv category add. A test then runs qv
 * report, turns the PDF into text with pdftotext and checks with inOrder that titles, headings and
 * records follow each other as expected. The later tests cover refusals: wrong words on the
 * command line, paths that cannot be written and targets that cannot be replaced, where what was
 * there before has to survive.
 */
#include "QvProgram.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// 141 characters: 21 for the address and 120 times the letter l, well over the 100 characters that
// the reports print of a location.
const std::string LongLocation = "https://long.example/" + std::string(120, 'l');

// The PDF's text as pdftotext lays it out.
std::string pdfText(const std::string& pdf) {
    // The text goes to text.txt in the current folder, and each call overwrites what the last one
    // left there.
    const auto converted = run("pdftotext", {"-layout", pdf, "text.txt"});
    // A failed conversion is only noted here; the contents of text.txt are still returned, so the
    // checks that follow may fail as well.
    EXPECT_EQ(converted.status, 0) << converted.err;
    return contents("text.txt");
}

// Every needle found in the text, each after the one before; runs of blanks in the text count as one.
::testing::AssertionResult inOrder(std::string text, const std::vector<std::string>& needles) {
    // The column layout pads with a varying number of blanks, so a needle such as "Nothing filed
    // here yet" could otherwise miss. Only blanks are merged; line ends stay, so a needle cannot
    // match across two lines.
    text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
               text.end());
    std::size_t at = 0;
    for (const auto& needle : needles) {
        const auto found = text.find(needle, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << needle << "\" not found in order in:\n" << text;
        }
        // The search goes on behind the match, so a repeated word needs a second occurrence. With
        // "URLs by Location" followed by "Location", the title uses up its own word and the second
        // needle has to be found in the headings.
        at = found + needle.size();
    }
    return ::testing::AssertionSuccess();
}

// The superuser may write into any folder. Where the tests run as root, qv runs as the user nobody
// (by setpriv), who is given the test directory, so that a folder's permissions hold for it too.
constexpr uid_t Nobody = 65534;

// The effective user counts, since that is the one the system checks permissions against.
bool runsAsRoot() {
    return ::geteuid() == 0;
}

// Hands over the folder itself and then everything below it. Results are ignored, so a failed
// change of owner shows only later, through what qv can or cannot do.
void giveToNobody(const std::filesystem::path& folder) {
    (void)::chown(folder.c_str(), Nobody, Nobody);
    // lchown changes a symbolic link itself and not the file it points to, which may lie outside
    // the test directory.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        (void)::lchown(entry.path().c_str(), Nobody, Nobody);
    }
}

// Runs qv directly for an ordinary user and through setpriv for root. The current folder must be
// the test directory by then, because as root everything below it changes owner.
Run qvAsOrdinaryUser(const std::vector<std::string>& words) {
    if (!runsAsRoot()) {
        return qv(words);
    }
    giveToNobody(std::filesystem::current_path());
    // The supplementary groups are cleared too, otherwise qv would keep root's groups and the
    // access they give. The program path is quoted by itself because it is part of a longer
    // command text.
    return run("setpriv --reuid=" + std::to_string(Nobody) + " --regid=" + std::to_string(Nobody) +
                   " --clear-groups " + quoted(QV_PROGRAM),
               words);
}

// The records are chosen for their sort order: two share the rating 5, two descriptions differ
// only in case, one description is empty, and the category News also comes as news.
class ReportCommandTest : public ::testing::Test {
protected:
    TestDirectory directory;

    void SetUp() override {
        std::ofstream("in.csv") << "\"News\",\"https://b.example/\",\"Beta\",5\n"
                                   "\"Tools\",\"https://a.example/\",\"alpha\",5\n"
                                   "\"news\",\"https://c.example/\",\"Alpha\",9\n"
                                   "\"Tools\",\"https://d.example/\",\"\",1\n"
                                   "\"Tools\",\""
                                << LongLocation << "\",\"Zulu\",0\n";
        // A fatal failure in SetUp keeps the test body from running, so no test works on
        // half-filled data.
        ASSERT_EQ(qv({"import", "in.csv", "--kind", "csv", "--method", "guess"}).status, 0);
        // A category without locations, which the categories report has to list all the same.
        ASSERT_EQ(qv({"category", "add", "Empty", "--description", "Nothing filed here yet"}).status, 0);
    }
};

// Runs each report over the same records and checks the order of its lines. The orders ignore
// case: alpha comes before Beta, although B precedes a by character code. Equal keys fall back on
// the location, so alpha at a.example comes before Alpha at c.example.
TEST_F(ReportCommandTest, EveryFixedReportWritesItsPages) {
    struct Case {
        const char* report;
        std::vector<std::string> inOrder; // title, headings, records, footer
    };
    // What is left of the long location in a report: the address and 79 of the 120 letters.
    const std::string cut = LongLocation.substr(0, 100);
    const Case cases[] = {
        {"location",
         {"URLs by Location", "Location", "Category", "Rating", "Description", "Keyword",
          "https://a.example/", "https://b.example/", "https://c.example/", "https://d.example/", cut,
          "Page 1"}},
        {"description",
         {"URLs by Description", "Description", "Keyword", "Location", "Category", "Rating",
          "https://d.example/", "alpha", "https://a.example/", "Alpha", "https://c.example/", "Beta", "Zulu",
          cut, "Page 1"}},
        // Category, then description.
        {"category", {"URLs by Category", "Alpha", "Beta", "https://d.example/", "alpha", "Zulu", "Page 1"}},
        // Highest rating first, then description, then location.
        {"rating",
         {"URLs by Rating", "https://c.example/", "https://a.example/", "https://b.example/",
          "https://d.example/", cut, "Page 1"}},
        {"keyword", {"URLs by Keyword", "https://d.example/", "https://a.example/", "Page 1"}},
        {"categories",
         {"Categories", "Category", "Description", "Empty", "Nothing filed here yet", "News", "Tools",
          "Page 1"}},
    };
    for (const auto& test : cases) {
        const std::string pdf = std::string(test.report) + ".pdf";
        const auto written = qv({"report", test.report, "--pdf", pdf});
        ASSERT_EQ(written.status, 0) << test.report << ": " << written.err;
        // The path of the PDF is all that qv prints on success.
        EXPECT_EQ(written.out, pdf + "\n");
        const auto text = pdfText(pdf);
        EXPECT_TRUE(inOrder(text, test.inOrder)) << test.report;
        // Together with the needle cut, this pins the length: 100 characters are found and 101 are
        // not.
        EXPECT_EQ(text.find(LongLocation.substr(0, 101)), std::string::npos) << test.report << ": cut at 100";
    }
}

TEST_F(ReportCommandTest, EmptyTableGivesOnePageWithTitleAndHeadings) {
    std::filesystem::create_directory("empty");
    // qv works on the data of the current folder, so a new folder gives it tables without the
    // records from SetUp.
    std::filesystem::current_path("empty");
    ASSERT_EQ(qv({"report", "rating", "--pdf", "rating.pdf"}).status, 0);
    const auto text = pdfText("rating.pdf");
    EXPECT_TRUE(inOrder(text, {"URLs by Rating", "Location", "Rating", "Page 1"}));
    // The first and the last "Page" are the same one, so there is just one footer. The check
    // before it has made sure that there is one at all.
    EXPECT_EQ(text.find("Page"), text.rfind("Page"));
}

// The columns are given with and without the URL: prefix, in mixed case and with a blank after a
// comma, and all are accepted. The query keeps the ratings 9, 5 and 5 and drops 1 and 0.
TEST_F(ReportCommandTest, WizardPrintsTheChosenColumnsOrderAndQuery) {
    const auto written =
        qv({"report", "wizard", "--columns", "Location, Rating,url:category", "--order", "rating", "--query",
            "URL:Rating >= 5", "--text", "Best of", "--pdf", "wizard.pdf"});
    ASSERT_EQ(written.status, 0) << written.err;
    const auto text = pdfText("wizard.pdf");
    EXPECT_TRUE(inOrder(text, {"Internet Locations (URLs)", "Best of", "Location", "Rating", "Category",
                               "https://c.example/", "9", "https://a.example/", "https://b.example/"}));
    EXPECT_EQ(text.find("https://d.example/"), std::string::npos);
    // A composed order: category descending, then location.
    ASSERT_EQ(qv({"report", "wizard", "--columns", "Location", "--order", "-UPPER(URL:Category),URL:Location",
                  "--pdf", "composed.pdf"})
                  .status,
              0);
    EXPECT_TRUE(inOrder(pdfText("composed.pdf"), {"https://a.example/", "https://d.example/", "https://long",
                                                  "https://b.example/", "https://c.example/"}));

    // The highest rating in the sample is 9, so no record passes. That counts as a failure with
    // status 1, and no empty PDF is written.
    const auto nothing =
        qv({"report", "wizard", "--columns", "Location", "--query", "URL:Rating > 50", "--pdf", "none.pdf"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.err, "NOTE...: Nothing to Preview.\n");
    EXPECT_FALSE(std::filesystem::exists("none.pdf"));
}

// Status 2 stands for words that qv cannot accept, status 1 for a proper request whose output
// cannot be written.
TEST_F(ReportCommandTest, BadChoicesAndUnwritableOutputAreRefused) {
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {{"report", "colour", "--pdf", "x.pdf"}, 2, "qv report: unknown report \"colour\""},
        {{"report", "location"}, 2, "usage: qv report"},
        {{"report", "wizard", "--pdf", "x.pdf"}, 2, "qv report: the wizard needs --columns"},
        {{"report", "wizard", "--columns", "Location,Colour", "--pdf", "x.pdf"},
         2,
         "qv report: unknown column \"Colour\""},
        {{"report", "wizard", "--columns", "Location", "--order", "URL:Colour", "--pdf", "x.pdf"},
         2,
         "qv report: invalid order \"URL:Colour\": Character 1: unknown field URL:Colour"},
        {{"report", "wizard", "--columns", "Location", "--query", "URL:Rating >", "--pdf", "x.pdf"},
         2,
         "Query Error: "},
        {{"report", "location", "--pdf", "missing/dir/x.pdf"},
         1,
         "qv report: cannot write missing/dir/x.pdf: "},
        {{"report", "location", "--pdf", "."}, 1, "qv report: cannot write .: "},
    };
    for (const auto& test : cases) {
        const auto refused = qv(test.words);
        EXPECT_EQ(refused.status, test.status) << test.error;
        // Only the beginning is compared, since some messages go on with a reason or a usage text.
        // rfind with position 0 can match nowhere but at the start.
        EXPECT_EQ(refused.err.rfind(test.error, 0), 0u) << refused.err;
    }
    // None of the refused requests for x.pdf may have begun a file.
    EXPECT_FALSE(std::filesystem::exists("x.pdf"));
}

TEST_F(ReportCommandTest, FileThatCannotBeReplacedStaysAsItWas) {
    // An existing file that cannot be replaced stays as it was, and no temporary file is left beside it.
    std::filesystem::create_directory("locked");
    // The file has to be written before the folder loses its write permission.
    std::ofstream("locked/report.pdf") << "old";
    // Replacing a file by another needs write permission on its folder, which is taken away here.
    // These are the owner's bits; when run as root they bind nobody, who owns the folder once
    // qvAsOrdinaryUser has handed it over.
    std::filesystem::permissions("locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (runsAsRoot() && run("setpriv", {"--version"}).status != 0) {
        // GTEST_SKIP leaves the test at once, so the write permission is given back first; without
        // it an ordinary user could not delete the folder's contents.
        std::filesystem::permissions("locked", std::filesystem::perms::owner_all);
        GTEST_SKIP() << "running as root without setpriv to run qv as another user";
    }
    const auto locked = qvAsOrdinaryUser({"report", "location", "--pdf", "locked/report.pdf"});
    // Given back straight after the run and before the checks, so that the folder can be removed
    // whatever they find.
    std::filesystem::permissions("locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(locked.status, 1);
    EXPECT_NE(locked.err.find("locked/report.pdf"), std::string::npos) << locked.err;
    EXPECT_EQ(contents("locked/report.pdf"), "old");
    // One entry is left in the folder, the old report itself.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator("locked"), std::filesystem::directory_iterator()),
        1);
}

// A target that cannot be replaced even with every right (a folder of that name) is kept too, and the
// finished report does not stay behind under another name.
TEST_F(ReportCommandTest, TargetThatIsAFolderStaysAsItWas) {
    // Plain qv will do here even for root, because a file cannot be renamed over a folder whatever
    // the permissions are.
    std::filesystem::create_directories("out/report.pdf");
    std::ofstream("out/report.pdf/kept.txt") << "kept";
    const auto result = qv({"report", "location", "--pdf", "out/report.pdf"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_FALSE(result.err.empty());
    EXPECT_EQ(contents("out/report.pdf/kept.txt"), "kept");
    // Only the folder report.pdf is left in out.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator("out"), std::filesystem::directory_iterator()), 1);
}

} // namespace
} // namespace qv::test
