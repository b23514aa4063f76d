// The real files written by the older program's own driver, and the demo files of another suite.
#include "TpsTestSupport.h"

#include "tps/CodePage.h"
#include "tps/OwnerKey.h"
#include "tps/Rle.h"

#include <algorithm>

namespace qv::test {
namespace {

class TpsSampleTest : public ::testing::Test {
protected:
    // Copies the sample into the test's own directory and opens it there, so the copy can be
    // opened again by its path later in the same test. Callers check the result before using it.
    std::unique_ptr<tps::TpsFile> open(const std::string& name, const std::string& owner = {}) {
        return openOrFail(tps::TpsFile::open(directory.copyFixture("tps/" + name), owner));
    }

    TestDirectory directory;
};

// Since i starts at 1, the text runs from B to Z, then from A again. Its 12000 characters stay
// below the memo's declared 16384.
std::string expectedMemo() {
    std::string text;
    for (int i = 1; i <= 12000; ++i) {
        text.push_back(static_cast<char>('A' + i % 26));
    }
    return text;
}

// The values 1 to 250 and then 0 repeat every 251 bytes. Neighbouring blocks of 256 bytes
// therefore start at different values, and one put in its neighbour's place would show.
std::string expectedBlob() {
    std::string bytes;
    for (int i = 1; i <= 40000; ++i) {
        bytes.push_back(static_cast<char>(i % 251));
    }
    return bytes;
}

// Holds the expectations for the clear and the encrypted sample alike, so both must give the same
// two records. The table, field and record counts are asserted before anything is indexed by them;
// a failed assertion ends this function, not the test that called it.
void expectComprehensiveRecords(const tps::TpsFile& file) {
    ASSERT_EQ(file.tables().size(), 1u);
    const auto& table = file.tables()[0];
    EXPECT_EQ(table.name, "UNNAMED");
    ASSERT_EQ(table.fields.size(), 14u);
    EXPECT_EQ(table.fields[7].name, "SMP:MIXED");
    // Members are field numbers: the group is field 7 and the next three belong to it.
    EXPECT_EQ(table.fields[7].members, (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(table.fields[6].elements, 2);
    ASSERT_EQ(table.memos.size(), 2u);
    EXPECT_FALSE(table.memos[0].isBlob());
    EXPECT_EQ(table.memos[0].length, 16384);
    EXPECT_TRUE(table.memos[1].isBlob());
    ASSERT_EQ(table.keys.size(), 1u);
    EXPECT_TRUE(table.keys[0].primary());
    EXPECT_EQ(table.keys[0].components[0].field, 0);

    const auto records = readAll(file, table);
    ASSERT_EQ(records.size(), 2u);
    const auto value = [&](std::size_t record, std::string_view name) {
        return tps::displayText(fieldOf(table, records[record], name));
    };
    EXPECT_EQ(value(0, "Id"), "1");
    EXPECT_EQ(value(0, "Moment"), "11:07:13.42");
    EXPECT_EQ(value(0, "Amount"), "0.12");
    // The stored bytes keep the padding up to the field's width, while the display text drops it.
    EXPECT_EQ(fieldOf(table, records[0], "FixedText").bytes, "AB      ");
    EXPECT_EQ(value(0, "FixedText"), "AB");
    EXPECT_EQ(value(0, "CStringText"), "CString");
    EXPECT_EQ(value(0, "PStringText"), "Pascal");
    const auto& numbers = fieldOf(table, records[0], "Numbers");
    ASSERT_EQ(numbers.items.size(), 2u);
    // The bytes within each number differ, so a wrong byte order cannot go unnoticed.
    EXPECT_EQ(numbers.items[0].integer, 0x11223344);
    EXPECT_EQ(numbers.items[1].integer, 0x55667788);
    // Fields are found without their prefix and whatever the case: Mixed finds SMP:MIXED.
    const auto& mixed = fieldOf(table, records[0], "Mixed");
    ASSERT_EQ(mixed.kind, tps::Value::Kind::Group);
    EXPECT_EQ(mixed.items[0].text(), "G1");
    EXPECT_EQ(mixed.items[1].integer, 0x01020304);
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    EXPECT_EQ(mixed.items[2].bytes, std::string("\0Z", 2));
    EXPECT_EQ(value(0, "BigRecord"), "X");
    EXPECT_EQ(fieldOf(table, records[0], "BigRecord").bytes.size(), 1000u);
    EXPECT_EQ(value(0, "AliasA"), "ONE");
    EXPECT_EQ(value(0, "AliasB"), "TWO");
    EXPECT_EQ(records[0].memos[0], expectedMemo());
    EXPECT_EQ(records[0].memos[1], expectedBlob());

    EXPECT_EQ(value(1, "Id"), "2");
    EXPECT_EQ(value(1, "Moment"), "00:00:00.00"); // midnight comes out as all zeros
    EXPECT_EQ(value(1, "Amount"), "0.00");
    EXPECT_EQ(value(1, "FixedText"), "MIDNIGHT");
    EXPECT_EQ(value(1, "CStringText"), "C2"); // the stale bytes after the terminator are not data
    EXPECT_EQ(value(1, "PStringText"), "P2");
    const auto& second = fieldOf(table, records[1], "Mixed");
    EXPECT_EQ(second.items[0].text(), "G2");
    EXPECT_EQ(second.items[1].integer, 0x0A0B0C0D);
    EXPECT_EQ(second.items[2].bytes, std::string("Q\0", 2));
    EXPECT_EQ(value(1, "BigRecord"), "Y");
    EXPECT_EQ(value(1, "AliasA"), "AAA");
    EXPECT_EQ(value(1, "AliasB"), "BBB");
    // A record without memos still has an entry for each memo of the table, both empty.
    EXPECT_EQ(records[1].memos[0], "");
    EXPECT_EQ(records[1].memos[1], "");
}

TEST_F(TpsSampleTest, comprehensiveHoldsBothRecordsValueByValue) {
    const auto file = open("COMPREHENSIVE.TPS");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->encrypted());
    expectComprehensiveRecords(*file);
}

TEST_F(TpsSampleTest, encryptedFileOpensWithItsOwnerOnly) {
    const auto file = open("ENCRYPTED.TPS", "sample-owner");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->encrypted());
    expectComprehensiveRecords(*file);

    // An empty password, one differing in case and a plainly wrong one are all refused as
    // WrongOwner. The file is opened by its path here, which works because open() above put the
    // copy there.
    for (const std::string owner : {"", "Sample-Owner", "wrong"}) {
        const auto refused = tps::TpsFile::open(directory.path() / "ENCRYPTED.TPS", owner);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, tps::ReadError::Kind::WrongOwner) << owner;
        EXPECT_NE(refused.error().text.find("wrong owner password"), std::string::npos)
            << refused.error().text;
    }
    // A file in the clear ignores a password.
    EXPECT_TRUE(open("COMPREHENSIVE.TPS", "sample-owner"));
}

TEST_F(TpsSampleTest, encryptedDemoEqualsItsPlainTwin) {
    const auto encrypted = open("encrypted-a.tps", "a");
    const auto plain = open("not-encrypted.tps");
    ASSERT_TRUE(encrypted && plain);
    const auto left = readAll(*encrypted, encrypted->tables()[0]);
    const auto right = readAll(*plain, plain->tables()[0]);
    ASSERT_EQ(left.size(), 17u);
    ASSERT_EQ(left.size(), right.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i].fields.size(), right[i].fields.size());
        for (std::size_t f = 0; f < left[i].fields.size(); ++f) {
            EXPECT_EQ(tps::displayText(left[i].fields[f]), tps::displayText(right[i].fields[f]))
                << i << ' ' << f;
        }
    }
}

TEST_F(TpsSampleTest, batchHoldsEveryRowInOrder) {
    const auto file = open("BATCH10001.TPS");
    ASSERT_TRUE(file);
    const auto& table = file->tables().at(0);
    EXPECT_EQ(table.recordCount, 10001u);
    const auto records = readAll(*file, table);
    ASSERT_EQ(records.size(), 10001u);
    // Asserts instead of expects, so that one displaced row ends the loop at once and does not
    // repeat its failure for the thousands after it. Record numbers have to grow but may leave
    // gaps.
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i].fields[0].integer, static_cast<std::int64_t>(i + 1));
        ASSERT_EQ(records[i].fields[1].text(), "row " + std::to_string(i + 1));
        ASSERT_TRUE(i == 0 || records[i].number > records[i - 1].number);
    }
}

// Each table holds one row, and the detail's ParentId is the base's Id, 1, so a row given to the
// wrong table would change a count.
TEST_F(TpsSampleTest, superfileKeepsEachTablesRowsApart) {
    const auto file = open("SUPERFILE.TPS");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->tables().size(), 2u);
    const auto* base = file->findTable("unnamed");
    const auto* detail = file->findTable("DETAIL");
    ASSERT_TRUE(base && detail);
    const auto baseRows = readAll(*file, *base);
    ASSERT_EQ(baseRows.size(), 1u);
    EXPECT_EQ(fieldOf(*base, baseRows[0], "Id").integer, 1);
    EXPECT_EQ(fieldOf(*base, baseRows[0], "Name").text(), "base row");
    const auto detailRows = readAll(*file, *detail);
    ASSERT_EQ(detailRows.size(), 1u);
    EXPECT_EQ(fieldOf(*detail, detailRows[0], "Id").integer, 10);
    EXPECT_EQ(fieldOf(*detail, detailRows[0], "ParentId").integer, 1);
    EXPECT_EQ(fieldOf(*detail, detailRows[0], "Text").text(), "detail row");
}

TEST_F(TpsSampleTest, demoFilesDecodeDatesTimesMemosAndArraysOfGroups) {
    const auto memos = open("table-with-memos.tps");
    ASSERT_TRUE(memos);
    const auto& people = memos->tables()[0];
    const auto rows = readAll(*memos, people);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(fieldOf(people, rows[0], "Name").text(), "Joe Smith");
    EXPECT_EQ(tps::displayText(fieldOf(people, rows[0], "Date")), "2016-02-09");
    // Memos are reached through findMemo, which gives the place of a named memo in the record's
    // list.
    EXPECT_EQ(rows[0].memos[people.findMemo("Notes")], "Joe is a great guy to work with.");
    EXPECT_EQ(rows[2].memos, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(rows[3].memos[people.findMemo("AdditionalNotes")], "Has a strange last name.");

    const auto times = open("table-with-time.TPS");
    ASSERT_TRUE(times);
    const auto clock = readAll(*times, times->tables()[0]);
    ASSERT_EQ(clock.size(), 1u);
    EXPECT_EQ(tps::displayText(clock[0].fields[1]), "12:59:59.00");

    const auto groups = open("array-of-groups.TPS");
    ASSERT_TRUE(groups);
    const auto& layout = groups->tables()[0];
    const auto record = readAll(*groups, layout).at(0);
    const auto& array = fieldOf(layout, record, "EGroupArray");
    ASSERT_EQ(array.items.size(), 2u);
    ASSERT_EQ(array.items[0].items.size(), 2u);
    // This is element 0 of the array, then its first member, which is a group itself, then that
    // group's sixth item.
    EXPECT_EQ(array.items[0].items[0].items[5].text(), "ESubA 6");
    EXPECT_EQ(array.items[0].items[1].integer, 987654);
    EXPECT_EQ(tps::displayText(fieldOf(layout, record, "CArray2_3")), "[1, 2, 3, 4, 5, 6]");

    const auto unnamed = open("UNNAMED.TPS");
    ASSERT_TRUE(unnamed);
    const auto blob = readAll(*unnamed, unnamed->tables()[0]).at(0);
    EXPECT_EQ(blob.memos[0], "\xAA\x55");
    // Only the opening is checked here, not the contents.
    EXPECT_TRUE(open("table.tps"));
}

// The reader walks the tree; a scan of the blocks for self-addressed pages finds the same leaves.
TEST_F(TpsSampleTest, treeAndBlockScanFindTheSameLeaves) {
    const std::vector<std::pair<std::string, std::string>> samples = {
        {"BATCH10001.TPS", ""},      {"COMPREHENSIVE.TPS", ""}, {"ENCRYPTED.TPS", "sample-owner"},
        {"SUPERFILE.TPS", ""},       {"UNNAMED.TPS", ""},       {"array-of-groups.TPS", ""},
        {"encrypted-a.tps", "a"},    {"not-encrypted.tps", ""}, {"table-with-memos.tps", ""},
        {"table-with-time.TPS", ""}, {"table.tps", ""}};
    for (const auto& [name, owner] : samples) {
        const auto file = open(name, owner);
        ASSERT_TRUE(file) << name;
        auto walked = file->leafPages();
        // Tree order need not be file order, so the walked pages are sorted before the comparison.
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(walked, file->scanLeafPages()) << name;
    }
}

TEST(TpsRle, knownAnswers) {
    struct Case {
        std::vector<std::uint8_t> packed;
        std::string expanded;
    };
    const std::string literals(128, 'q');
    // A count of 128 takes two bytes, 0x80 and 0x01. The 0x10 at the end then repeats the last q
    // 16 times.
    std::vector<std::uint8_t> longLiteral = {0x80, 0x01};
    longLiteral.insert(longLiteral.end(), literals.begin(), literals.end());
    longLiteral.push_back(0x10);
    // Packed data alternates between a count with that many literal bytes and a count of repeats
    // of the last byte. In the second case 01 31 is a 1, 07 adds seven more, 02 32 33 is 23 and 03
    // adds three more 3s, 13 characters in all. A stream may also end after a literal run, as 01
    // 31 does.
    const std::vector<Case> cases = {
        {{0x01, 0x31, 0x07}, "11111111"},
        {{0x01, 0x31, 0x07, 0x02, 0x32, 0x33, 0x03}, "1111111123333"},
        {{0x01, 0x31}, "1"},
        {longLiteral, literals + std::string(16, 'q')},
        {{0x01, 0x31, 0x80, 0x01}, std::string(129, '1')},
        {{0x01, 0x31, 0x03, 0x00}, "1111"}, // a repeat at the end, then the lone zero byte
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        std::string what;
        ASSERT_TRUE(tps::expandRle(c.packed, c.expanded.size(), out, what)) << what;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expanded);
    }
}

TEST(TpsRle, refusesBrokenStreams) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> packed;
        std::size_t expected;
    };
    // The expected size decides what is too much or too little: 1 + 9 bytes overshoot 8, 1 + 3
    // fall short of it, and after 1 + 7 the size is reached with a byte left over. 0x81 announces
    // a second count byte that is not there.
    const std::vector<Case> cases = {
        {"zero literal run", {0x01, 0x31, 0x02, 0x00, 0x05}, 8},
        {"output overshoots", {0x01, 0x31, 0x09}, 8},
        {"input ends early", {0x01, 0x31, 0x03}, 8},
        {"literal runs past the input", {0x05, 0x31}, 5},
        {"count cut in half", {0x01, 0x31, 0x81}, 8},
        {"bytes after the end", {0x01, 0x31, 0x07, 0x05}, 8},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        std::string what;
        EXPECT_FALSE(tps::expandRle(c.packed, c.expected, out, what)) << c.name;
        EXPECT_FALSE(what.empty()) << c.name;
    }
}

TEST(TpsOwnerKey, keyScheduleAndTransformMatchTheKnownValues) {
    const tps::OwnerKey a("a");
    EXPECT_EQ(std::vector<std::uint32_t>(a.words().begin(), a.words().begin() + 8),
              (std::vector<std::uint32_t>{0x7052A480, 0x68DD1890, 0xF1AB48A0, 0x48DCF8A0, 0x90EE5CA0,
                                          0x21EDB860, 0x51F8D4A0, 0x10FBBAF0}));
    const tps::OwnerKey sample("sample-owner");
    EXPECT_EQ(std::vector<std::uint32_t>(sample.words().begin(), sample.words().begin() + 4),
              (std::vector<std::uint32_t>{0x22A08630, 0x3DB65BB0, 0x5381C452, 0x9B4D56FC}));
    // The block of 64 bytes is changed in place. The first 16 encrypted bytes are compared with
    // known values, then decrypting has to restore all 64.
    std::array<std::uint8_t, 64> block{};
    a.encrypt(block.data());
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 16),
              (std::vector<std::uint8_t>{0xB0, 0xDC, 0x5C, 0x92, 0x90, 0xBC, 0xDF, 0x78, 0xB0, 0x59, 0xAF,
                                         0xF9, 0xA0, 0xF8, 0xDC, 0xFA}));
    a.decrypt(block.data());
    EXPECT_EQ(block, (std::array<std::uint8_t, 64>{}));
}

TEST(TpsCodePage, textIsUtf8WhenValidElseWindows1252) {
    EXPECT_EQ(tps::decodeText("Caf\xC3\xA9"), "Caf\xC3\xA9");
    // 0xE9 followed by a blank is not valid UTF-8, so the whole text is taken as Windows-1252,
    // where 0xE9 is an e with an acute accent and 0x80 the euro sign.
    EXPECT_EQ(tps::decodeText("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
    // The literals are split because 5 is a hexadecimal digit and would join the escape before it.
    EXPECT_EQ(tps::utf8ToWindows1252("\xE2\x82\xAC"
                                     "5"),
              std::optional<std::string>("\x80"
                                         "5"));
    // A character that Windows-1252 lacks gives no result at all instead of a substitute.
    EXPECT_EQ(tps::utf8ToWindows1252("\xE4\xB8\xAD"), std::nullopt);
}

} // namespace
} // namespace qv::test
