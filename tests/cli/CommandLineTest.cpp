/*
 * Runs the qv program as a user would and checks its exit status, its output and its error text,
 * together with the files it leaves behind. The tests build up their state through qv commands,
 * since each run is a process of its own and what one run stores has to be found by the next. Some
 * tests damage store files between runs, kill a run half way or answer its requests from a local
 * web server. Across the tests, status 1 goes with data that is refused or damaged and status 2
 * with wrong usage.
 */
#include "QvProgram.h"
#include "shell/Text.h"
#include "support/DamagedPages.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// GoogleTest creates a new fixture object for each test, so each gets a TestDirectory of its own.
// The tests name store files relative to the current directory.
class CommandLineTest : public ::testing::Test {
protected:
    TestDirectory directory;
};

TEST_F(CommandLineTest, addListRenameAndDeleteWithTheProgramsMessages) {
    // The description has two lines so that the category list below can show that it prints just
    // the first.
    EXPECT_EQ(qv({"category", "add", "News", "--description", "Daily\nsecond line"}).status, 0);
    EXPECT_EQ(
        qv({"add", "http://a.example/", "--category", "news", "--description", "A", "--rating", "4"}).status,
        0);
    EXPECT_EQ(qv({"add", "https://b.example/", "--category", "News", "--description", "B"}).status, 0);

    // The address differs from the stored one in case alone, so this fails only if the location
    // key ignores case.
    const auto duplicate = qv({"add", "HTTP://A.EXAMPLE/", "--category", "News"});
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_EQ(
        duplicate.err,
        "Duplicate Key Error: Adding this record creates a duplicate entry for the key: Site Location\n");
    const auto unknown = qv({"add", "http://c.example/", "--category", "Sport"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err,
              "Field contents error: The value of Category must be found in the Categories file.\n"
              "qv add: the category \"Sport\" is not stored; \"qv category add NAME\" stores it.\n");
    // A missing category gives the same first message as an unknown one, but the hint after it
    // explains the option instead of naming a category.
    EXPECT_EQ(qv({"add", "http://c.example/"}).err,
              "Field contents error: The value of Category must be found in the Categories file.\n"
              "qv add: a location needs a stored category: --category NAME (\"qv category add NAME\" stores "
              "one).\n");

    EXPECT_EQ(qv({"category", "list"}).out, "News\tDaily\n");
    // The location was added with "news" and comes out with "News", the spelling of the stored
    // category. By rating, the location with 4 stands before the one added without a rating.
    const auto json = qv({"list", "--order", "rating", "--format", "json"});
    ASSERT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("{\"Location\":\"http://a.example/\",\"Description\":\"A\",\"Category\":\"News\","
                            "\"Rating\":4,\"Keyword\":\"http\",\"LastVisit\":null"),
              std::string::npos)
        << json.out;
    EXPECT_LT(json.out.find("a.example"), json.out.find("b.example"));

    // The rename has to reach the locations too: the one added under News is then found under
    // Reading.
    EXPECT_EQ(qv({"category", "rename", "NEWS", "Reading"}).status, 0);
    const auto renamed = qv({"list", "--category", "reading", "--format", "csv"});
    EXPECT_NE(renamed.out.find("http://a.example/,A,Reading,4,http"), std::string::npos) << renamed.out;

    // Deleting a category takes its locations along, which is why the list ends up empty.
    EXPECT_EQ(qv({"category", "delete", "Reading"}).status, 0);
    const auto empty = qv({"list", "--format", "json"});
    EXPECT_EQ(empty.out, "[]\n");
}

// Without --order every location is listed; the description key leaves out blank descriptions.
// Every command that qv --help lists has its entry in the man page.
TEST_F(CommandLineTest, theManPageDescribesEveryCommand) {
    std::ifstream file(testDataDir() / ".." / ".." / "docs" / "man" / "qv.1");
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A stream that could not be opened also reads as empty text, so this catches a wrong path
    // before each command is reported as missing.
    ASSERT_FALSE(page.empty());
    std::istringstream help(qv({"--help"}).out);
    int commands = 0;
    for (std::string line; std::getline(help, line);) {
        if (!line.starts_with("  qv ")) {
            continue;
        }
        // The prefix "  qv " is 5 characters long, so the name runs from position 5 to the next
        // space. If there is none, find returns npos, and npos - 5 is still large enough for
        // substr to take the rest of the line.
        std::string name = line.substr(5, line.find(' ', 5) - 5);
        std::string escaped;
        for (const char c : name) {
            // A man page writes a literal hyphen as "\-", so "check-store" has to be looked up as
            // "check\-store".
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        ++commands;
        // The space or line break after the name keeps an entry for "check\-store" from counting
        // as the entry for "check".
        EXPECT_TRUE(page.find(".B " + escaped + " ") != std::string::npos ||
                    page.find(".B " + escaped + "\n") != std::string::npos)
            << name;
    }
    // If the layout of the help changed, no line might match the prefix and the loop would pass
    // without checking anything.
    EXPECT_GT(commands, 10);
}

TEST_F(CommandLineTest, listShowsEveryLocationUnlessTheOrderLeavesSomeOut) {
    ASSERT_EQ(qv({"category", "add", "Tech"}).status, 0);
    // The later address is added first, so the order checked below cannot be the order of adding.
    ASSERT_EQ(qv({"add", "http://b.example/", "--category", "Tech", "--description", "Bee"}).status, 0);
    ASSERT_EQ(qv({"add", "http://a.example/", "--category", "Tech"}).status, 0);
    const auto all = qv({"list", "--format", "csv"});
    EXPECT_LT(all.out.find("http://a.example/"), all.out.find("http://b.example/")) << all.out;
    const auto described = qv({"list", "--order", "description", "--format", "csv"});
    EXPECT_EQ(described.out.find("http://a.example/"), std::string::npos) << described.out;
    EXPECT_NE(described.out.find("http://b.example/"), std::string::npos);
    const auto help = qv({"list", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("leaves out the locations whose description is blank"), std::string::npos)
        << help.out;
}

// A category name is one line without tabs; a rename onto another category's name is refused as
// the category window refuses it.
TEST_F(CommandLineTest, categoryNamesAreOneLineAndRenamesKeepThemUnique) {
    for (const std::string name : {"Two\nlines", "Tab\tbed", "Return\r"}) {
        const auto refused = qv({"category", "add", name});
        EXPECT_EQ(refused.status, 1) << name;
        EXPECT_EQ(refused.err, "qv category: a category name may hold no line break and no tab\n");
    }
    // Nothing may be stored by the refused commands, not even a name cut at the line break.
    EXPECT_EQ(qv({"category", "list"}).out, "");
    ASSERT_EQ(qv({"category", "add", "News"}).status, 0);
    ASSERT_EQ(qv({"category", "add", "Sport"}).status, 0);
    const auto clash = qv({"category", "rename", "News", "SPORT"});
    EXPECT_EQ(clash.status, 1);
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(clash.err.rfind("Record was not updated: An error (Creates Duplicate Key (40))", 0), 0u)
        << clash.err;
    // A rename holds the new name to the same rule as an add, and the list below shows that both
    // refused renames changed nothing.
    EXPECT_EQ(qv({"category", "rename", "News", "Tab\tbed"}).status, 1);
    EXPECT_EQ(qv({"category", "list"}).out, "News\t\nSport\t\n");
}

TEST_F(CommandLineTest, queriesFilterAndBadUsageExitsWithTwo) {
    ASSERT_EQ(qv({"category", "add", "Tech"}).status, 0);
    ASSERT_EQ(
        qv({"add", "http://x.example/", "--category", "Tech", "--description", "Nice thing", "--rating", "3"})
            .status,
        0);
    ASSERT_EQ(qv({"add", "http://y.example/", "--category", "Tech", "--description", "Other"}).status, 0);
    // The description is put in upper case while the searched word is in lower case, so a match
    // requires CONTAINS to ignore case.
    const auto found = qv({"list", "--query", "CONTAINS(UPPER(URL:Description), 'thing') AND URL:Rating >= 3",
                           "--format", "csv"});
    EXPECT_EQ(found.status, 0);
    EXPECT_NE(found.out.find("http://x.example/"), std::string::npos);
    EXPECT_EQ(found.out.find("http://y.example/"), std::string::npos);

    struct Case {
        std::vector<std::string> words;
    };
    // In turn: an unfinished query, an unknown order, a missing address, a rating out of range, an
    // unknown command and an unknown option. All end with 2, apart from the 1 of refused data.
    for (const auto& words :
         std::vector<std::vector<std::string>>{{"list", "--query", "URL:Rating >"},
                                               {"list", "--order", "colour"},
                                               {"add"},
                                               {"add", "http://z.example/", "--rating", "100"},
                                               {"frobnicate"},
                                               {"list", "--nonsense", "1"}}) {
        EXPECT_EQ(qv(words).status, 2) << words[0] << " " << (words.size() > 1 ? words[1] : "");
    }
}

// Bytes that are not UTF-8 on the command line are taken as Windows-1252, as the import takes a
// file, so the store and everything written from it hold UTF-8 only.
TEST_F(CommandLineTest, textThatIsNotUtf8IsStoredAsWindows1252) {
    ASSERT_EQ(qv({"category", "add", "Caf\xe9s", "--description", "Men\xfc"}).status, 0);
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so it tells
    // the two apart. The category is given in lower case, so it must be converted before it is
    // compared. A hex escape takes in every hex digit after it; the letters that follow here are
    // none.
    ASSERT_EQ(qv({"add", "http://a.example/", "--category", "caf\xe9s", "--description", "caf\xe9 \x80 5",
                  "--site-info", "na\xefve"})
                  .status,
              0);
    EXPECT_EQ(qv({"category", "list"}).out, "Caf\u00e9s\tMen\u00fc\n");
    const auto json = qv({"list", "--format", "json"});
    ASSERT_EQ(json.status, 0);
    EXPECT_TRUE(shell::isValidUtf8(json.out)) << json.out;
    EXPECT_NE(json.out.find("\"Description\":\"caf\u00e9 \u20ac 5\",\"Category\":\"Caf\u00e9s\""),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"SiteInfo\":\"na\u00efve\""), std::string::npos) << json.out;
}

TEST_F(CommandLineTest, damagedCategoriesPageLeavesTheLocationsReadableAndNamesTheError) {
    ASSERT_EQ(qv({"category", "add", "News"}).status, 0);
    for (const char* location : {"http://a.example/", "http://b.example/"}) {
        ASSERT_EQ(qv({"add", location, "--category", "News"}).status, 0);
    }
    // The damage is confined to the category file; the locations are in URLDATA.TPS.
    overwriteFirstPage("URL_C.TPS", "Categories");

    // A list of locations has to work without the damaged page and must not even warn about it.
    const auto listed = qv({"list", "--format", "csv", "--order", "location"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("http://a.example/"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("http://b.example/"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.err, "");

    // The runs before closed cleanly: the file is not checked as it opens, and the add meets the damage.
    const auto added = qv({"add", "http://c.example/", "--category", "News"});
    EXPECT_EQ(added.status, 1);
    // 11 is SQLITE_CORRUPT, the code SQLite gives for a malformed database. The program's own
    // messages about damage below carry the same number.
    EXPECT_NE(added.err.find("Record Retrieval Error: Error: (database disk image is malformed (11))"),
              std::string::npos)
        << added.err;

    // The error seen makes the next run check the file; the damage is in the records, beyond the keys:
    // what the check found is told, and nothing is changed without --salvage.
    const auto found = qv({"check-store"});
    EXPECT_EQ(found.status, 1);
    // The expected text ends with the indentation of the detail lines; what they say is left open.
    EXPECT_EQ(found.out.rfind("URLDATA.TPS: no damage found\n"
                              "URL_C.TPS: damaged, not repaired: some records cannot be read any more; "
                              "\"qv check-store --salvage\" saves all the others\n    ",
                              0),
              0u)
        << found.out;
    EXPECT_NE(found.out.find("\nURL_H.TPS: not present\nURL_Y.TPS: not present\n"), std::string::npos);
    // The same add now fails with another message than before: the file is checked as it opens,
    // and the unrepaired damage is reported there.
    const auto again = qv({"add", "http://c.example/", "--category", "News"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(
        again.err.find("Key was not built: Error: (the file is damaged, and what can still be read was not "
                       "saved; \"qv check-store --salvage\" or the desktop program saves it (11)) "
                       "repairing key for URL_C.TPS."),
        std::string::npos)
        << again.err;
    // Without --salvage the original stays in its place, and no copy of it appears.
    EXPECT_TRUE(std::filesystem::exists("URL_C.TPS"));
    EXPECT_FALSE(std::filesystem::exists("URL_C.TPS.damaged"));

    // Saved as far as it can be read: the category on the damaged page is gone, and the locations in
    // it are found and their category stored again.
    const auto salvaged = qv({"check-store", "--salvage"});
    // The status stays 1 although the salvage ran, as a record was lost and two locations now name
    // a category that is not stored.
    EXPECT_EQ(salvaged.status, 1);
    EXPECT_NE(
        salvaged.out.find("URL_C.TPS: damaged; 0 records saved, 1 could not be read; the damaged file is "
                          "kept as URL_C.TPS.damaged\n"),
        std::string::npos)
        << salvaged.out;
    EXPECT_NE(salvaged.out.find("2 locations are in 1 categories that are not stored; \"qv check-store "
                                "--restore-categories\" stores them again\n"),
              std::string::npos)
        << salvaged.out;
    // The salvaged file is sound again but empty, so News is refused until it is restored.
    EXPECT_EQ(qv({"add", "http://c.example/", "--category", "News"}).status, 1);
    const auto restored = qv({"check-store", "--restore-categories"});
    EXPECT_EQ(restored.status, 0) << restored.out;
    EXPECT_NE(
        restored.out.find("2 locations are in 1 categories that are not stored; they were stored again with "
                          "an empty description\n"),
        std::string::npos)
        << restored.out;
    // The name can be taken from the locations, but nothing else held the description, so it comes
    // back empty.
    EXPECT_EQ(qv({"category", "list"}).out, "News\t\n");
    EXPECT_EQ(qv({"add", "http://c.example/", "--category", "News"}).status, 0);
    const auto checked = qv({"check-store"});
    EXPECT_EQ(checked.status, 0) << checked.out;
}

// A salvage killed at each of its renames in turn: the next program finds the folder readable, either
// as it was (the damage said, nothing lost of what could be read) or saved; the next salvage finishes
// the work, and the damaged file is kept whole beside the saved one.
TEST_F(CommandLineTest, aSalvageKilledAtAnyRenameIsFinishedByTheNextProgram) {
    const std::string description(1000, 'd'); // three categories to a page
    // Counting from 100 gives each name three digits, Topic 100 to Topic 123, so the names sort in
    // the order of their numbers.
    for (int i = 0; i < 24; ++i) {
        ASSERT_EQ(
            qv({"category", "add", "Topic " + std::to_string(100 + i), "--description", description}).status,
            0);
    }
    overwriteMiddlePageOfRecords("URL_C.TPS", "Categories");
    // Kept in memory for two uses: to put the same damage back before each round, and to check
    // that the program keeps the damaged file byte for byte.
    const auto damagedBytes = contents("URL_C.TPS");
    // Removes the store files, with any .damaged and .rebuild beside them, and the program's
    // .quorvane files, then writes the damaged file again. Without it a round would start from
    // what the killed one before it left.
    const auto resetFolder = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const auto name = entry.path().filename().string();
            if (name.rfind("URL", 0) == 0 || name.rfind(".quorvane", 0) == 0) {
                std::filesystem::remove_all(entry.path());
            }
        }
        std::ofstream("URL_C.TPS", std::ios::binary) << damagedBytes;
    };
    const auto lineCount = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };

    resetFolder();
    // An uninterrupted salvage gives the reference: every killed one has to arrive at the same
    // list in the end. The folder holds no locations here, so none can be left without a category,
    // and the status is 0.
    ASSERT_EQ(qv({"check-store", "--salvage"}).status, 0);
    const auto saved = qv({"category", "list"}).out;
    // With three categories to a page, losing one page leaves 21 of 24. The lower bound allows for
    // six lost, and the upper one makes sure that the damage cost something.
    ASSERT_GE(lineCount(saved), 18);
    ASSERT_LT(lineCount(saved), 24);

    int killed = 0;
    // Round n kills the salvage at its n-th rename. The loop has no end condition of its own: it
    // stops at the first n beyond the number of renames, when the salvage runs through with status
    // 0.
    for (int n = 1;; ++n) {
        resetFolder();
        // The leak check does not work under a tracer.
        const auto salvage =
            run("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=rename,renameat,renameat2 "
                "-e inject=rename,renameat,renameat2:signal=SIGKILL:when=" +
                    std::to_string(n) + " " QV_PROGRAM,
                {"check-store", "--salvage"});
        if (salvage.status == 0) {
            EXPECT_EQ(qv({"category", "list"}).out, saved);
            break;
        }
        ++killed;
        const auto listed = qv({"category", "list"});
        // Two results are right after a kill: the list equals the saved one, or the command fails
        // and names the damaged file. A list that succeeds with fewer categories would be silent
        // loss.
        if (listed.status == 0) {
            EXPECT_EQ(listed.out, saved) << "killed at rename " << n;
        } else {
            EXPECT_NE(listed.err.find("URL_C.TPS"), std::string::npos)
                << "killed at rename " << n << ": " << listed.err;
        }
        // This salvage may find the work at any stage. The result must not depend on n: the same
        // list, the damaged file unchanged beside it, and neither rebuild file nor journal left
        // over.
        const auto finished = qv({"check-store", "--salvage"});
        EXPECT_EQ(finished.status, 0) << "killed at rename " << n << ": " << finished.out << finished.err;
        EXPECT_EQ(qv({"category", "list"}).out, saved) << "killed at rename " << n;
        EXPECT_EQ(contents("URL_C.TPS.damaged"), damagedBytes) << "killed at rename " << n;
        EXPECT_FALSE(std::filesystem::exists("URL_C.TPS.rebuild")) << "killed at rename " << n;
        EXPECT_FALSE(std::filesystem::exists(".quorvane-journal")) << "killed at rename " << n;
        // Ends the test if the salvage fails in each round for some reason other than the kill;
        // the loop would otherwise run on forever.
        ASSERT_LT(n, 20) << "the salvage never finished";
    }
    EXPECT_GE(killed, 3); // the journal, the damaged file kept, the saved one put in its place
}

TEST_F(CommandLineTest, checkStoreRebuildsDamagedKeysFromTheRecords) {
    ASSERT_EQ(qv({"category", "add", "News"}).status, 0);
    ASSERT_EQ(qv({"category", "add", "Sports"}).status, 0);
    ASSERT_EQ(qv({"add", "http://a.example/", "--category", "News"}).status, 0);
    const auto sound = qv({"check-store"});
    EXPECT_EQ(sound.status, 0);
    // Files that do not exist are reported but do not count as damage: the status is still 0.
    EXPECT_EQ(sound.out, "URLDATA.TPS: no damage found\nURL_C.TPS: no damage found\n"
                         "URL_H.TPS: not present\nURL_Y.TPS: not present\n");

    // This hits the category key and not the records. A key can be derived from the records, so
    // the check repairs it at once, without the --salvage that lost records call for.
    overwriteFirstPage("URL_C.TPS", "Categories_K_Category");
    const auto repaired = qv({"check-store"});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("URL_C.TPS: damaged keys rebuilt from the records\n"), std::string::npos)
        << repaired.out;
    const auto listed = qv({"category", "list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("Sports"), std::string::npos) << listed.out;
    // A second check shows that the rebuilt keys were written to the file and not just used in
    // memory.
    EXPECT_NE(qv({"check-store"}).out.find("URL_C.TPS: no damage found"), std::string::npos);
}

// A key entry whose record number changed reads without an error, and its category would simply be
// missing from the list: the list says that the keys are damaged and fails, and the next command
// rebuilds them. The entry may name a record that is not stored, or another category.
TEST_F(CommandLineTest, categoryListSaysWhenTheKeyDoesNotListEveryCategory) {
    // Record 99 does not exist, and 3 is Tools, the third category added.
    for (const int named : {99, 3}) {
        SCOPED_TRACE(named);
        // Each round starts without store files, so that the three categories get the same record
        // numbers again.
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            if (entry.path().filename().string().rfind("URL", 0) == 0) {
                std::filesystem::remove(entry.path());
            }
        }
        for (const char* name : {"News", "Sports", "Tools"}) {
            ASSERT_EQ(qv({"category", "add", name}).status, 0);
        }
        renumberKeyEntry("URL_C.TPS", "Categories_K_Category", "sports", named);

        const auto listed = qv({"category", "list"});
        EXPECT_EQ(listed.status, 1);
        // With 3, both the changed entry and its own lead to Tools, yet it must be listed once.
        // The categories that can be reached are printed even though the command fails.
        EXPECT_EQ(listed.out, "News\t\nTools\t\n");
        EXPECT_NE(
            listed.err.find("Record Retrieval Error: Error: (the keys do not list every record: they are "
                            "damaged (11)) attempting to access a record from the URL_C.TPS file."),
            std::string::npos)
            << listed.err;

        // The failed list left the keys marked as doubtful, so this run rebuilds them as it opens
        // the file, and Sports is back.
        const auto again = qv({"category", "list"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, "News\t\nSports\t\nTools\t\n");
    }
}

// A reader that stops early (head) ends the list quietly and cleanly: no message, success, and no
// marker of an unclean run left behind.
TEST_F(CommandLineTest, listIntoAPipeClosedEarlyStopsQuietly) {
    {
        std::ofstream links("links.htm");
        links << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
        // The 3000 addresses alone come to about 119,000 bytes, more than the 64 KB a Linux pipe
        // holds by default. The program is therefore still writing when head leaves and has to
        // meet the closed pipe.
        for (int i = 0; i < 3000; ++i) {
            links << "<DT><A HREF=\"http://site" << i << ".example/some/longer/path\">Site " << i << "</A>\n";
        }
        links << "</DL><p>\n";
    }
    ASSERT_EQ(qv({"category", "add", "News"}).status, 0);
    const auto imported = qv({"import", "links.htm", "--category", "News"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Without pipefail the status would be that of head, and a failure of the program would go
    // unseen. It is a bash option that the shell behind std::system may lack, hence the explicit
    // bash. The error text goes to a file so that it can be checked to be empty.
    const int raw = std::system(
        (std::string("bash -c 'set -o pipefail; ") + QV_PROGRAM + " list 2>err.txt | head -n 1 >/dev/null'")
            .c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_EQ(contents("err.txt"), "");
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_NE(entry.path().filename().string().rfind(".quorvane-open.", 0), 0u) << entry.path();
    }
}

// The time limits of section "LinkTest" hold for the test of single locations as for --all.
TEST_F(CommandLineTest, checkOfALocationKeepsTheLinkTestLimits) {
    // The program inherits the environment, and a proxy set there could take the requests that are
    // meant for the loopback server.
    unsetenv("http_proxy");
    LoopbackHttpServer server;
    server.route("/silent", {.neverAnswer = true});
    std::filesystem::create_directories(directory.configDir());
    std::ofstream(directory.configDir() / "QUORVA.INI")
        << "[LinkTest]\nConnectTimeout=1\nTotalTimeout=1\nRetryPause=0\n";
    // The address was not stored before, so a single location can be tested without being in the
    // collection. A link that fails is a result and not an error: the line starts with 2, the
    // status is 0.
    const auto checked = qv({"check", server.url("/silent")});
    EXPECT_EQ(checked.status, 0);
    std::smatch limit;
    ASSERT_TRUE(std::regex_search(checked.out, limit, std::regex("^2\t.*after ([0-9]+) milliseconds")))
        << checked.out;
    // The limit set above is 1 second; 5000 ms leaves room for a slow machine and still shows that
    // the limit was applied.
    EXPECT_LT(std::stol(limit[1]), 5000) << checked.out;
}

// With the option off, https:// locations are not tested, and the summary says how to have them.
TEST_F(CommandLineTest, checkAllSaysHowToTestTheHttpsLocationsItLeftOut) {
    ASSERT_EQ(qv({"category", "add", "Sites"}).status, 0);
    ASSERT_EQ(qv({"add", "https://secure.example/", "--category", "Sites"}).status, 0);
    const auto checked = qv({"check", "--all"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    // The https location is missing from both numbers of the first line and is counted in the
    // second line alone, so no request goes out.
    EXPECT_EQ(checked.out,
              "0 of 0 location(s) tested.\n"
              "1 https:// location(s) left out; qv config set TestSecureLinks 1 has them tested.\n");
}

// One location moved, one moved to an address stored already, one is gone.
TEST_F(CommandLineTest, checkAllStoresWhyATestFailedAndAppliesTheMoves) {
    unsetenv("http_proxy");
    LoopbackHttpServer server;
    server.route("/new", {.body = "<html>new home</html>"});
    // The target is a full address here and just a path for /copy, so the program has to resolve
    // both forms. /gone gets no route, which the server answers with 404.
    server.route("/old", {.status = 301, .location = server.url("/new")});
    server.route("/page", {.body = "<html>page</html>"});
    server.route("/copy", {.status = 302, .location = "/page"});
    ASSERT_EQ(qv({"category", "add", "Sites"}).status, 0);
    for (const auto* path : {"/old", "/copy", "/page", "/gone"}) {
        ASSERT_EQ(qv({"add", server.url(path), "--category", "Sites"}).status, 0);
    }
    // With -v each request follows its location as an indented line with its status: /old shows
    // the 301 and then the 200 of /new. The leading 1 marks a moved location and 2 a failed one.
    const auto checked = qv({"check", "--all", "--apply-moves", "-v"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.out.find("1\t" + server.url("/old") + "\t" + server.url("/new") + "\n  301 " +
                               server.url("/old") + "\n  200 " + server.url("/new") + "\n"),
              std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find("2\t" + server.url("/gone") + "\t\n  404 " + server.url("/gone") +
                               "\n  reason: 404 Not Found\n"),
              std::string::npos)
        << checked.out;
    // /old is replaced by /new. /copy cannot become /page, which is stored already and would be a
    // duplicate, so it keeps its address and the pair is named. The three escaped bytes are the
    // arrow U+2192 in UTF-8.
    EXPECT_NE(checked.out.find("4 of 4 location(s) tested.\n"
                               "1 location now uses its new address.\n"
                               "1 location kept the old address: the new one is stored already.\n" +
                               server.url("/copy") + " \xE2\x86\x92 " + server.url("/page") + "\n"),
              std::string::npos)
        << checked.out;

    const auto listed = qv({"list", "--format", "json"});
    EXPECT_NE(listed.out.find("{\"Location\":\"" + server.url("/new") + "\""), std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.out.find("\"Location\":\"" + server.url("/old") + "\""), std::string::npos)
        << listed.out;
    // The move that was not applied stays on record with its location, so the user can still
    // decide about it.
    EXPECT_NE(listed.out.find("\"MovedTo\":\"" + server.url("/page") + "\""), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("\"SiteInfo\":\"\",\"LastError\":\"404 Not Found\"}"), std::string::npos)
        << listed.out;
    // Moves are applied only together with --all; with a single address the option is wrong usage.
    EXPECT_EQ(qv({"check", server.url("/old"), "--apply-moves"}).status, 2);
}

TEST_F(CommandLineTest, fragmentsAndSettings) {
    ASSERT_EQ(qv({"category", "add", "Tech"}).status, 0);
    EXPECT_EQ(qv({"fragment", "set", "tech", "before category", "--text", "<hr>"}).status, 0);
    // Category and place are matched without regard to case, so this replaces the fragment set
    // above, and the list shows one line with the new text.
    EXPECT_EQ(qv({"fragment", "set", "Tech", "Before Category", "--text", "<hr class=x>"}).status, 0);
    EXPECT_EQ(qv({"fragment", "list"}).out, "Tech\tBefore Category\t<hr class=x>\n");
    EXPECT_EQ(qv({"fragment", "set", "Tech", "Somewhere", "--text", "x"}).status, 2);
    EXPECT_EQ(qv({"fragment", "delete", "Tech", "Before Category"}).status, 0);
    EXPECT_EQ(qv({"fragment", "list", "Tech"}).out, "");

    EXPECT_EQ(qv({"config", "get", "DoubleClickAction"}).out, "Start URL\n") << "the default before any set";
    EXPECT_EQ(qv({"config", "get", "NoTray"}).out, "0\n");
    EXPECT_EQ(qv({"config", "set", "DoubleClickAction", "Edit Record"}).status, 0);
    EXPECT_EQ(qv({"config", "get", "doubleclickaction"}).out, "Edit Record\n");
    EXPECT_EQ(qv({"config", "set", "Password", "Secret"}).status, 0);
    // Just the prefix is compared, which names the scheme; the rest of the stored value is left
    // open.
    EXPECT_EQ(qv({"config", "get", "Password"}).out.rfind("pbkdf2-sha256$", 0), 0u) << "kept only as a hash";
}

// Every word starts a word of a searched field; the search combines with the order, the category
// and a query.
TEST_F(CommandLineTest, listSearchFindsLocationsByTheStartsOfTheirWords) {
    ASSERT_EQ(qv({"category", "add", "Tech"}).status, 0);
    ASSERT_EQ(qv({"category", "add", "Food"}).status, 0);
    ASSERT_EQ(qv({"add", "https://www.example.org/kitchen-knives", "--category", "Food", "--description",
                  "Caf\xC3\xA9 tools", "--rating", "5"})
                  .status,
              0);
    // The password starts with "knife" so that the search for that word below can show that
    // passwords are not searched.
    ASSERT_EQ(qv({"add", "http://code.example/", "--category", "Tech", "--description", "Kitchen code",
                  "--password", "knifepass"})
                  .status,
              0);
    ASSERT_EQ(qv({"add", "http://other.example/", "--category", "Tech", "--description", "Other"}).status, 0);
    // Takes the first column of the tab-separated list, the address, and keeps the order of the
    // lines, since some cases depend on it.
    const auto addresses = [](const std::string& out) {
        std::vector<std::string> found;
        std::istringstream lines(out);
        std::string line;
        std::getline(lines, line); // the header
        while (std::getline(lines, line)) {
            found.push_back(line.substr(0, line.find('\t')));
        }
        return found;
    };
    using Words = std::vector<std::string>;
    // "kitch" finds a description as well as a word inside an address. "KITCHEN cafe" shows that
    // case and accents do not count. "knife" finds nothing, as "knives" does not start with it.
    // "kni food" takes one word from the address and the other from the category. By description,
    // "Café tools" comes before "Kitchen code", the reverse of the order by address. " -- " holds
    // no word and so filters nothing.
    const std::vector<std::pair<Words, Words>> cases = {
        {{"--search", "kitch"}, {"http://code.example/", "https://www.example.org/kitchen-knives"}},
        {{"--search", "KITCHEN cafe"}, {"https://www.example.org/kitchen-knives"}},
        {{"--search", "knife"}, {}},
        {{"--search", "kni food"}, {"https://www.example.org/kitchen-knives"}},
        {{"--search", "kitchen", "--order", "description"},
         {"https://www.example.org/kitchen-knives", "http://code.example/"}},
        {{"--search", "kitchen", "--category", "tech"}, {"http://code.example/"}},
        {{"--search", "kitchen", "--query", "URL:Rating > 3"}, {"https://www.example.org/kitchen-knives"}},
        {{"--search", " -- "},
         {"http://code.example/", "http://other.example/", "https://www.example.org/kitchen-knives"}},
    };
    for (const auto& [options, expected] : cases) {
        Words words = {"list"};
        words.insert(words.end(), options.begin(), options.end());
        const auto listed = qv(words);
        EXPECT_EQ(listed.status, 0) << options[1];
        EXPECT_EQ(addresses(listed.out), expected) << options[1];
    }
}

// Groups as tab-separated lines led by the normal form and as JSON; --merge leaves the groups whose
// passwords differ.
TEST_F(CommandLineTest, duplicatesListsTheGroupsAndMergesThemWithTheDefaultPick) {
    ASSERT_EQ(qv({"category", "add", "News"}).status, 0);
    for (const std::vector<std::string> add :
         {std::vector<std::string>{"https://www.example.org", "--rating", "4"},
          {"http://example.org/", "--description", "The example"},
          {"http://single.example/"},
          {"http://locked.example/", "--password", "one"},
          {"https://locked.example/", "--password", "two"}}) {
        auto words = std::vector<std::string>{"add"};
        words.insert(words.end(), add.begin(), add.end());
        words.insert(words.end(), {"--category", "News"});
        ASSERT_EQ(qv(words).status, 0) << add[0];
    }
    const auto table = qv({"duplicates"});
    ASSERT_EQ(table.status, 0);
    // The count goes to the error stream, so the output holds nothing but the table.
    EXPECT_EQ(table.err, "2 groups\n");
    EXPECT_EQ(table.out.substr(0, table.out.find('\n')).rfind("Normal\tLocation\tDescription\t", 0), 0u);
    EXPECT_NE(table.out.find("\nexample.org/\thttp://example.org/\tThe example\tNews\t0\t"),
              std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("\nexample.org/\thttps://www.example.org\t\tNews\t4\t"), std::string::npos);
    EXPECT_EQ(table.out.find("single.example"), std::string::npos);

    const auto json = qv({"duplicates", "--format", "json"});
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(json.out.rfind("[\n{\"normal\":\"example.org/\",\"members\":[\n"
                             "{\"Location\":\"http://example.org/\"",
                             0),
              0u)
        << json.out;
    EXPECT_NE(json.out.find("{\"normal\":\"locked.example/\",\"members\":["), std::string::npos);

    const auto merged = qv({"duplicates", "--merge"});
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(merged.err,
              "Not merged, the passwords differ: locked.example/\n2 groups, 1 locations merged away\n");
    const auto left = qv({"list", "--format", "csv"});
    EXPECT_NE(left.out.find("http://example.org/,The example,News,4,"), std::string::npos) << left.out;
    EXPECT_EQ(left.out.find("www.example.org"), std::string::npos);
    // The group with different passwords is still there, since merging it would lose one of them.
    EXPECT_NE(left.out.find("https://locked.example/"), std::string::npos);
    // This command has a table and a JSON form; csv, which the list accepts, is wrong usage here.
    EXPECT_EQ(qv({"duplicates", "--format", "csv"}).status, 2);
}

} // namespace
} // namespace qv::test
