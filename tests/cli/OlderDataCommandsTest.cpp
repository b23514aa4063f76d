// qv tps, qv import-old and qv migrate: the commands that meet the older version's data files.
#include "QvProgram.h"
#include "support/OlderDataFixtures.h"
#include "support/TestDirectory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qv::test {
namespace {

using nlohmann::json;

// Gives each test its own directory, in which the samples are copied and qv is run.
class OlderDataCommandsTest : public ::testing::Test {
protected:
    // Copies a sample into the test directory and parses what qv tps prints for it. If the run
    // fails, the EXPECT reports its message and json::parse then throws on output that is not
    // JSON. The copy stays behind, so later commands of the same test can name the sample without
    // a path.
    json tpsJson(const std::string& sample, const std::vector<std::string>& more = {}) {
        std::vector<std::string> words = {"tps", directory.copyFixture("tps/" + sample).string(), "--format",
                                          "json"};
        words.insert(words.end(), more.begin(), more.end());
        const auto run = qv(words);
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out);
    }

    TestDirectory directory;
};

// Decodes base64 by collecting six bits per character and taking off a byte whenever eight or more
// are waiting. Decoding stops at the first padding character. The text before it must consist of
// alphabet characters only, without line breaks, because the position found is used unchecked.
std::string fromBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char ch : text) {
        if (ch == '=') {
            break;
        }
        // Bits already used are shifted out at the top. That is harmless: the value is unsigned
        // and at most 12 bits are waiting at a time.
        bits = (bits << 6) | static_cast<std::uint32_t>(alphabet.find(ch));
        // For "QUI=" the count runs 6, then 12, which yields 0x41 and leaves 4, then 10, which
        // yields 0x42 and leaves 2. The padding ends the loop, the two spare bits are dropped and
        // the result is "AB".
        if ((count += 6) >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// Holds the expected content of the comprehensive sample, used for both its plain and its
// encrypted form. The ASSERTs guard the indexing that follows them, but a failed one leaves only
// this function and not the test that called it.
void expectComprehensive(const json& file) {
    ASSERT_EQ(file["tables"].size(), 1u);
    const auto& table = file["tables"][0];
    // The whole object is compared, so a missing or additional property fails as well as a wrong
    // value.
    EXPECT_EQ(table["fields"][2], json::parse(R"({"name":"SMP:AMOUNT","type":"DECIMAL","offset":8,"size":7,)"
                                              R"("elements":1,"places":2})"));
    EXPECT_EQ(table["keys"][0]["components"], json::array({"SMP:ID"}));
    const auto& records = table["records"];
    ASSERT_EQ(records.size(), 2u);
    const auto& first = records[0];
    EXPECT_EQ(first["SMP:ID"], 1);
    EXPECT_EQ(first["SMP:MOMENT"], "11:07:13.42");
    EXPECT_EQ(first["SMP:AMOUNT"], "0.12");
    EXPECT_EQ(first["SMP:FIXEDTEXT"], "AB");
    EXPECT_EQ(first["SMP:CSTRINGTEXT"], "CString");
    EXPECT_EQ(first["SMP:PSTRINGTEXT"], "Pascal");
    // The four bytes of each number differ, so a wrong byte order would show.
    EXPECT_EQ(first["SMP:NUMBERS"], json::array({0x11223344, 0x55667788}));
    // A group becomes a nested object. Its number is 0x01020304 in decimal, and the zero byte at
    // the start of the tail must survive as an escaped character.
    EXPECT_EQ(first["SMP:MIXED"], json::parse("{\"SMP:GROUPTEXT\":\"G1\",\"SMP:GROUPNUMBER\":16909060,"
                                              "\"SMP:GROUPTAIL\":\"\\u0000Z\"}"));
    EXPECT_EQ(first["SMP:BIGRECORD"], "X");
    EXPECT_EQ(first["SMP:ALIASA"], "ONE");
    EXPECT_EQ(first["SMP:ALIASB"], "TWO");
    const std::string memo = first["SMP:LARGEMEMO"];
    ASSERT_EQ(memo.size(), 12000u);
    for (std::size_t i = 0; i < memo.size(); ++i) {
        // The letters run B, C and so on to Z at index 24, then A at index 25, so a lost or
        // misplaced piece of the memo shows at its first wrong index.
        ASSERT_EQ(memo[i], 'A' + (i + 1) % 26) << i;
    }
    const std::string blob = fromBase64(first["SMP:LARGEBLOB"]);
    ASSERT_EQ(blob.size(), 40000u);
    for (std::size_t i = 0; i < blob.size(); ++i) {
        // The bytes run from 1 to 250 and then 0. As 251 is prime, data misplaced by a multiple of
        // 256 bytes cannot match by chance within 40000 bytes.
        ASSERT_EQ(static_cast<unsigned char>(blob[i]), (i + 1) % 251) << i;
    }
    const auto& second = records[1];
    EXPECT_EQ(second["SMP:ID"], 2);
    EXPECT_EQ(second["SMP:MOMENT"], "00:00:00.00");
    EXPECT_EQ(second["SMP:AMOUNT"], "0.00");
    EXPECT_EQ(second["SMP:FIXEDTEXT"], "MIDNIGHT");
    EXPECT_EQ(second["SMP:CSTRINGTEXT"], "C2");
    EXPECT_EQ(second["SMP:PSTRINGTEXT"], "P2");
    EXPECT_EQ(second["SMP:MIXED"]["SMP:GROUPTEXT"], "G2");
    EXPECT_EQ(second["SMP:MIXED"]["SMP:GROUPNUMBER"], 0x0A0B0C0D);
    // The length is passed because a string built from the bare literal would end at the zero
    // byte.
    EXPECT_EQ(second["SMP:MIXED"]["SMP:GROUPTAIL"], std::string("Q\0", 2));
    EXPECT_EQ(second["SMP:BIGRECORD"], "Y");
    EXPECT_EQ(second["SMP:ALIASA"], "AAA");
    EXPECT_EQ(second["SMP:ALIASB"], "BBB");
    // A record without memo or blob data still has both fields, as empty strings.
    EXPECT_EQ(second["SMP:LARGEMEMO"], "");
    EXPECT_EQ(second["SMP:LARGEBLOB"], "");
}

TEST_F(OlderDataCommandsTest, tpsPrintsTheSamples) {
    const auto comprehensive = tpsJson("COMPREHENSIVE.TPS");
    expectComprehensive(comprehensive);
    const auto encrypted = tpsJson("ENCRYPTED.TPS", {"--owner", "sample-owner"});
    expectComprehensive(encrypted);
    // Only the tables are compared, since the encrypted flag next to them is expected to differ.
    EXPECT_EQ(encrypted["tables"], comprehensive["tables"]);
    EXPECT_TRUE(encrypted["encrypted"]);

    // Uses the copy that tpsJson left in the test directory.
    const auto refused = qv({"tps", "ENCRYPTED.TPS"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "qv tps: ENCRYPTED.TPS: wrong owner password: the file is encrypted and none was given\n");

    const auto superfile = tpsJson("SUPERFILE.TPS");
    ASSERT_EQ(superfile["tables"].size(), 2u);
    EXPECT_EQ(superfile["tables"][0]["records"][0]["SBH:NAME"], "base row");
    EXPECT_EQ(superfile["tables"][1]["name"], "DETAIL");
    EXPECT_EQ(superfile["tables"][1]["records"][0]["SDT:TEXT"], "detail row");
    EXPECT_EQ(superfile["tables"][1]["records"][0]["SDT:PARENTID"], 1);
    // The table is called DETAIL in the file, so this also checks that --table ignores case. The
    // first column is the record number, here 4, which is separate from the ID field with its
    // value 10.
    const auto detail = qv({"tps", "SUPERFILE.TPS", "--table", "detail", "--format", "csv"});
    EXPECT_EQ(detail.out, "record,SDT:ID,SDT:PARENTID,SDT:TEXT\n4,10,1,detail row\n");
    EXPECT_EQ(qv({"tps", "SUPERFILE.TPS", "--format", "csv"}).status, 1) << "two tables need --table";

    directory.copyFixture("tps/BATCH10001.TPS");
    const auto batch = qv({"tps", "BATCH10001.TPS", "--format", "csv"});
    ASSERT_EQ(batch.status, 0);
    // One header line and 10001 records make 10002 line ends.
    EXPECT_EQ(std::count(batch.out.begin(), batch.out.end(), '\n'), 10002);
    // The line breaks on both sides make this match a whole line: record number 2 holds ID 1.
    EXPECT_NE(batch.out.find("\n2,1,row 1\n"), std::string::npos);
    EXPECT_NE(batch.out.find(",10001,row 10001\n"), std::string::npos);

    // These are copies, because the parsed documents are temporaries and the records are changed
    // below.
    auto encryptedDemo = tpsJson("encrypted-a.tps", {"--owner", "a"})["tables"][0]["records"];
    auto plainDemo = tpsJson("not-encrypted.tps")["tables"][0]["records"];
    ASSERT_EQ(encryptedDemo.size(), 17u);
    for (auto* records : {&encryptedDemo, &plainDemo}) {
        for (auto& record : *records) {
            record.erase("record"); // the two files numbered their records differently
        }
    }
    EXPECT_EQ(encryptedDemo, plainDemo);

    for (const char* sample :
         {"UNNAMED.TPS", "array-of-groups.TPS", "table-with-memos.tps", "table-with-time.TPS", "table.tps"}) {
        directory.copyFixture(std::string("tps/") + sample);
        const auto text = qv({"tps", sample});
        EXPECT_EQ(text.status, 0) << sample << text.err;
        // The text format is checked only for having at least one record, as these samples differ
        // in their fields.
        EXPECT_NE(text.out.find("  Record "), std::string::npos) << sample;
    }
}

// Nobody can be asked on the command line, so rows that cannot be added are counted, and the run
// still ends with status 0.
TEST_F(OlderDataCommandsTest, importOldCountsWhatTheWindowWouldAsk) {
    ASSERT_EQ(qv({"category", "add", "News"}).status, 0);
    std::filesystem::create_directories("old");
    // News exists and Sport does not, so one row can be added and the other has an unknown
    // category.
    olderLocationsWriter({{"http://a.example/", "A", "News", 3, "http", ""},
                          {"http://b.example/", "B", "Sport", 0, "http", ""}})
        .write("old/URL_L.TPS");
    const auto first = qv({"import-old", "old/URL_L.TPS"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "1 added, 0 duplicates, 1 with an unknown category\n");
    EXPECT_EQ(first.err, "");
    // The News row is now a duplicate. The Sport row is counted as unknown again, which shows that
    // the first import did not create its category.
    EXPECT_EQ(qv({"import-old", "old/URL_L.TPS"}).out, "0 added, 1 duplicates, 1 with an unknown category\n");
    EXPECT_NE(qv({"list", "--format", "csv"}).out.find("http://a.example/,A,News,3,http"), std::string::npos);

    const auto missing = qv({"import-old", "gone/URL_L.TPS"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "File Not Found: The file gone/URL_L.TPS was not found. Nothing was imported.\n");
}

TEST_F(OlderDataCommandsTest, migrateCopiesAnOldFolderThatOtherCommandsLeaveAlone) {
    OldDataFolder folder;
    folder.locations = {{"http://old.example/", "Old site", "News", 4, "http"}};
    folder.categories = {{"News", "Old news"}};
    writeOldDataFolder(".", folder, "old owner");
    // Kept to show later that a refused command leaves the old file unchanged byte for byte.
    const auto before = contents("URLDATA.TPS");

    const auto refused = qv({"list"});
    EXPECT_EQ(refused.status, 1);
    // A result of 0 from rfind with start position 0 means that the message begins with this text.
    EXPECT_EQ(refused.err.rfind("Older Data File: URLDATA.TPS is a data file of an older version", 0), 0u)
        << refused.err;
    EXPECT_EQ(contents("URLDATA.TPS"), before);

    // The files were written with an owner password, so a migrate without one fails, and its
    // message has to name the option.
    const auto wrongOwner = qv({"migrate"});
    EXPECT_EQ(wrongOwner.status, 1);
    EXPECT_NE(wrongOwner.err.find("--owner"), std::string::npos) << wrongOwner.err;
    const auto copied = qv({"migrate", "--owner", "old owner"});
    EXPECT_EQ(copied.status, 0) << copied.err;
    // Tables without records are reported too, and the old files are kept under new names rather
    // than deleted.
    EXPECT_EQ(copied.out,
              "Locations: 1 records copied\nConfiguration: 0 records copied\nCategories: 1 records "
              "copied\nCategory HTML: 0 records copied\nHistory: 0 records copied\nkept URLDATA.TPS.old\n"
              "kept URL_C.TPS.old\nkept URL_H.TPS.old\nkept URL_Y.TPS.old\n");
    EXPECT_NE(qv({"list", "--format", "csv"}).out.find("http://old.example/,Old site,News,4,http"),
              std::string::npos);
    EXPECT_EQ(qv({"category", "list"}).out, "News\tOld news\n");
    // The kept .old files do not count as old data, so a second migrate finds nothing to do and
    // needs no owner.
    EXPECT_EQ(qv({"migrate"}).out, "No data files of an older version in this folder.\n");
}

// qv migrate killed at each of its renames in turn, and then any command before the next migrate:
// the moves are finished first, so that no command makes an empty data file in their place and no
// record is lost.
TEST_F(OlderDataCommandsTest, aMigrationKilledAtAnyRenameIsFinishedBeforeAnythingElse) {
    OldDataFolder folder;
    // Spreads 300 locations evenly over the 20 categories made below, 15 to each.
    for (int i = 0; i < 300; ++i) {
        folder.locations.push_back(
            {"http://old.example/" + std::to_string(i), "Old", "Cat" + std::to_string(i % 20), 1, ""});
    }
    for (int i = 0; i < 20; ++i) {
        folder.categories.push_back({"Cat" + std::to_string(i), ""});
    }
    // Holds the untouched old files, from which every round of the loop starts afresh.
    std::filesystem::create_directory("start");
    writeOldDataFolder("start", folder, "old owner");
    // Counts occurrences by searching again one character after the last match.
    const auto countOf = [](const std::string& text, const std::string& word) {
        std::size_t count = 0;
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            ++count;
        }
        return count;
    };
    int killed = 0;
    // Round n kills the migration at its rename number n. Once n is larger than the number of
    // renames nothing is killed, the migration ends with status 0 and the loop is left.
    for (int n = 1;; ++n) {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            // Everything that the previous round left must go, its partly moved files above all,
            // or this round would not start from the old state. The folder start has to stay
            // because it is the source of the copies.
            if (entry.path().filename() != "start" && entry.path().filename() != "config" &&
                entry.path().filename() != "home") {
                std::filesystem::remove_all(entry.path());
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator("start")) {
            std::filesystem::copy_file(entry.path(), entry.path().filename());
        }
        // The leak check does not work under a tracer.
        const auto migrated =
            run("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=rename,renameat,renameat2 "
                "-e inject=rename,renameat,renameat2:signal=SIGKILL:when=" +
                    std::to_string(n) + " " QV_PROGRAM,
                {"migrate", "--owner", "old owner"});
        // This command runs before the next migrate on purpose. Its status is not checked but only
        // printed below, since an early kill may leave just old files, which list refuses.
        const auto listed = qv({"list", "--format", "csv"});
        if (migrated.status == 0) {
            EXPECT_EQ(countOf(listed.out, "http://old.example/"), 300u) << listed.out;
            break;
        }
        ++killed;
        // Must succeed both when the old files are still waiting and when the command before it
        // has already finished the moves.
        const auto again = qv({"migrate", "--owner", "old owner"});
        EXPECT_EQ(again.status, 0) << "killed at rename " << n << ": " << again.err;
        EXPECT_EQ(countOf(qv({"list", "--format", "csv"}).out, "http://old.example/"), 300u)
            << "killed at rename " << n << "; the list before the next migrate: " << listed.status << " "
            << listed.err;
        EXPECT_EQ(countOf(qv({"category", "list"}).out, "Cat"), 20u) << "killed at rename " << n;
        // Bounds a loop that has no end condition of its own, in case no round gets through
        // without being killed.
        ASSERT_LT(n, 30) << "the migration never finished";
    }
    EXPECT_GE(killed, 9); // the journal and two renames for each of the four files
}

// An old file cut short is neither of the older version nor of this one: refused by its name, and
// nothing is changed.
TEST_F(OlderDataCommandsTest, migrateRefusesAFileItCannotRecognise) {
    OldDataFolder folder;
    folder.locations = {{"http://old.example/", "Old site", "News", 4, "http"}};
    folder.categories = {{"News", "Old news"}};
    writeOldDataFolder(".", folder, "old owner");
    // Only this file is cut short. The other three remain good, so the checks below show that one
    // unrecognised file stops the migration of the rest.
    std::filesystem::resize_file("URL_C.TPS", 16);
    const auto before = contents("URLDATA.TPS");
    const auto refused = qv({"migrate", "--owner", "old owner"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(
        refused.err.find("URL_C.TPS is neither a data file of an older version nor one of this version"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(contents("URLDATA.TPS"), before);
    EXPECT_EQ(std::filesystem::file_size("URL_C.TPS"), 16u);
    // No rename has happened either: the refusal comes before the first file is moved.
    EXPECT_FALSE(std::filesystem::exists("URLDATA.TPS.old"));
}

// A data folder of the program on its earlier store library: the first command copies URLDATA.TPS
// into the current format and says so; the next clean start removes the old file.
TEST_F(OlderDataCommandsTest, aFolderOfTheEarlierStoreLibraryIsCopiedOnceAndSaysSo) {
    // The fourth data file, URL_Y.TPS, is not supplied, so the command has to cope with a folder
    // that lacks it.
    for (const char* name : {"URLDATA.TPS", "URL_C.TPS", "URL_H.TPS"}) {
        directory.copyFixture(std::string("store/v3-folder/") + name);
    }
    const auto first = qv({"list", "--format", "csv"});
    EXPECT_EQ(first.status, 0) << first.err;
    // The whole error output is compared, so the notice must appear once and for URLDATA.TPS
    // alone, although two more files of that folder lie beside it.
    EXPECT_EQ(first.err, "qv: copying URLDATA.TPS into the store library's current format; the old file is "
                         "kept as URLDATA.TPS.v3 until the next clean start\n");
    EXPECT_NE(first.out.find("https://example.org/login,Example log-in,Search,7,ex"), std::string::npos)
        << first.out;
    EXPECT_TRUE(std::filesystem::exists("URLDATA.TPS.v3"));
    // This is the next clean start: it prints no notice, lists the same records from the copied
    // file and removes the .v3 file.
    const auto second = qv({"list", "--format", "csv"});
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, first.out);
    EXPECT_FALSE(std::filesystem::exists("URLDATA.TPS.v3"));

    const auto version = qv({"--version"});
    EXPECT_EQ(version.status, 0);
    // The versions are matched exactly, so this text has to change together with the store
    // library.
    EXPECT_NE(version.out.find("Store library: SQLCipher 4.5.5 community, SQLite 3.42.0\n"),
              std::string::npos)
        << version.out;
}

} // namespace
} // namespace qv::test
