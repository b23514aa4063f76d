// Files made by the test-side writer: every field type, the framing and compression variants, trees
// of several levels, definitions and memos in pieces, and entries that are not rows.
#include "TpsTestSupport.h"

#include "support/TpsWriter.h"

#include <climits>
#include <cstring>

namespace qv::test {
namespace {

// Record numbers in entry keys have the high byte first, which makes byte order and number order
// agree: 4 becomes 00 00 00 04.
std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// The fields fill the 129 bytes without gaps, and group members lie over the bytes of their group:
// ALL:Outer covers 103 to 112, with ALL:Inner in 107 to 112. A length covers all elements of an
// array, so ALL:Pairs has two elements of 6 bytes and the second starts at 119. The key and the
// tests refer to fields by their place in this list, so inserting one shifts those numbers.
TpsTableLayout everyTypeTable() {
    TpsTableLayout table;
    table.recordLength = 129;
    table.fields = {
        {TpsByte, "ALL:Byte", 0, 1},
        {TpsShort, "ALL:Short", 1, 2},
        {TpsLong, "ALL:Long", 3, 4},
        {TpsReal, "ALL:Real", 7, 8},
        {TpsDecimal, "ALL:Amounts", 15, 28, 4, 2},
        {TpsDate, "ALL:Day", 43, 4},
        {TpsDate, "ALL:NoDay", 47, 4},
        {TpsTime, "ALL:Clock", 51, 4},
        {TpsString, "ALL:Fixed", 55, 8},
        {TpsCString, "ALL:Zero", 63, 8},
        {TpsPString, "ALL:Counted", 71, 8},
        {TpsLong, "ALL:Grid", 79, 24, 6},
        {TpsGroup, "ALL:Outer", 103, 10},
        {TpsString, "ALL:OuterText", 103, 4},
        {TpsGroup, "ALL:Inner", 107, 6},
        {TpsLong, "ALL:InnerNumber", 107, 4},
        {TpsString, "ALL:InnerTail", 111, 2},
        {TpsGroup, "ALL:Pairs", 113, 12, 2},
        {TpsShort, "ALL:PairNumber", 113, 2},
        {TpsString, "ALL:PairText", 115, 4},
        {TpsString, "ALL:Pictured", 125, 4, 1, 0, "@s4"},
    };
    table.keys = {{"ALL:ByLong", 0x10, {2}}};
    return table;
}

// Fills one record image at the offsets of everyTypeTable(), and expectEveryType() checks the same
// values, so the three change together. The long and the inner number depend on n, which must not
// be negative, since INT32_MIN + n would overflow.
std::string everyTypeRow(int n) {
    TpsRowImage row(129);
    row.integer(0, 1, 255).integer(1, 2, -1).integer(3, 4, INT32_MIN + n);
    double real = -0.1;
    std::uint64_t bits;
    // Copies the bits of the double; a cast to an integer would turn -0.1 into 0.
    std::memcpy(&bits, &real, sizeof bits);
    row.integer(7, 8, static_cast<std::int64_t>(bits));
    // The four amounts take 7 bytes each and have two decimals: 12 reads as 0.12 and -1234 as
    // -12.34.
    row.decimal(15, 7, 12).decimal(22, 7, 0).decimal(29, 7, -1234).decimal(36, 7, 999999999999);
    // The date holds day, month and year with the low year byte first: 09, 02, E0 07 is
    // 2016-02-09. The time runs from hundredths up to hours: 2A, 0D, 07, 0B is 11:07:13.42. Bytes
    // 47 to 50 are skipped, and that unset date must read as Null.
    row.raw(43, "\x09\x02\xE0\x07").raw(51, "\x2A\x0D\x07\x0B");
    // Text after the terminator or beyond the count is stale and must not come back: C2 and P2 are
    // the values.
    row.text(55, 8, "AB").raw(63, std::string("C2\0ring\0", 8)).raw(71, std::string("\x02P2scal\0", 8));
    for (int i = 0; i < 6; ++i) {
        row.integer(static_cast<std::uint16_t>(79 + 4 * i), 4, i + 1);
    }
    row.text(103, 4, "OT").integer(107, 4, n).raw(111, std::string("\0Z", 2));
    row.integer(113, 2, 7).text(115, 4, "one").integer(119, 2, -7).text(121, 4, "two");
    row.text(125, 4, "pic");
    return row.bytes();
}

void expectEveryType(const tps::TableInfo& table, const tps::Record& record, int n) {
    const auto shown = [&](std::string_view name) { return tps::displayText(fieldOf(table, record, name)); };
    EXPECT_EQ(shown("Byte"), "255");
    EXPECT_EQ(shown("Short"), "-1");
    EXPECT_EQ(fieldOf(table, record, "Long").integer, INT32_MIN + n);
    EXPECT_DOUBLE_EQ(fieldOf(table, record, "Real").real, -0.1);
    EXPECT_EQ(shown("Amounts"), "[0.12, 0.00, -12.34, 9999999999.99]");
    EXPECT_EQ(shown("Day"), "2016-02-09");
    EXPECT_EQ(fieldOf(table, record, "NoDay").kind, tps::Value::Kind::Null);
    EXPECT_EQ(shown("Clock"), "11:07:13.42");
    EXPECT_EQ(shown("Fixed"), "AB");
    EXPECT_EQ(shown("Zero"), "C2");
    EXPECT_EQ(shown("Counted"), "P2");
    EXPECT_EQ(shown("Grid"), "[1, 2, 3, 4, 5, 6]");
    const auto& outer = fieldOf(table, record, "Outer");
    ASSERT_EQ(outer.items.size(), 2u);
    EXPECT_EQ(outer.items[0].text(), "OT");
    ASSERT_EQ(outer.items[1].kind, tps::Value::Kind::Group);
    EXPECT_EQ(outer.items[1].items[0].integer, n);
    EXPECT_EQ(outer.items[1].items[1].bytes, std::string("\0Z", 2));
    EXPECT_EQ(shown("Pairs"), "[(7, one), (-7, two)]");
    EXPECT_EQ(shown("Pictured"), "pic");
}

struct Variant {
    const char* name;
    TpsWriteOptions options;
};

TEST(TpsLayoutTest, everyFieldTypeReadsBackInEveryLayoutOfTheFile) {
    TpsWriter writer;
    writer.addTable(everyTypeTable());
    for (int n = 0; n < 60; ++n) {
        writer.addRow(1, {static_cast<std::uint32_t>(2 + n), everyTypeRow(n), {}});
    }
    // The same password goes to each file and matters just for the encrypted one. The small pages
    // and fanout spread the 60 rows over a deeper tree.
    const std::vector<Variant> variants = {
        {"plain", {.compress = false, .sharePrefixes = false}},
        {"compressed", {.compress = true, .sharePrefixes = false}},
        {"shared prefixes", {.compress = false, .sharePrefixes = true}},
        {"three levels", {.pageBytes = 300, .fanout = 3}},
        {"encrypted", {.owner = "sesame"}},
    };
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        const auto file =
            openOrFail(tps::TpsFile::fromBytes(writer.build(variant.options), variant.name, "sesame"));
        ASSERT_TRUE(file);
        const auto& table = file->tables().at(0);
        // The parent is a field number too: ALL:Inner at 14 lies in ALL:Outer at 12, and
        // ALL:InnerNumber at 15 in ALL:Inner.
        EXPECT_EQ(table.fields[14].parent, 12);
        EXPECT_EQ(table.fields[15].parent, 14);
        const auto records = readAll(*file, table);
        ASSERT_EQ(records.size(), 60u);
        for (int n = 0; n < 60; ++n) {
            EXPECT_EQ(records[static_cast<std::size_t>(n)].number, static_cast<std::uint32_t>(2 + n));
            expectEveryType(table, records[static_cast<std::size_t>(n)], n);
        }
        // The walk follows the tree, so its leaves are sorted before they are compared with the
        // scan.
        auto walked = file->leafPages();
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(walked, file->scanLeafPages());
    }
}

TEST(TpsLayoutTest, definitionsComeInPiecesAndAMissingPieceIsReported) {
    TpsWriter writer;
    writer.addTable(everyTypeTable());
    writer.addRow(1, {2, everyTypeRow(0), {}});
    for (const bool reversed : {false, true}) {
        const auto file = openOrFail(tps::TpsFile::fromBytes(
            writer.build({.definitionPiece = 40, .reverseDefinitionPieces = reversed}), "pieces.tps"));
        ASSERT_TRUE(file);
        expectEveryType(file->tables().at(0), readAll(*file, file->tables().at(0)).at(0), 0);
    }
    // Changes the writer itself, so it has to follow the builds that need the whole definition.
    writer.dropDefinitionPiece(1, 1);
    const auto broken = tps::TpsFile::fromBytes(writer.build({.definitionPiece = 40}), "pieces.tps");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text, "pieces.tps: table 1: piece 1 of its definition is missing");
}

TpsTableLayout notesTable(std::uint32_t number, const std::string& name) {
    TpsTableLayout table;
    table.number = number;
    table.name = name;
    table.recordLength = 4;
    table.fields = {{TpsLong, "NTS:Id", 0, 4}};
    table.memos = {{"NTS:Text", false, 2000}, {"NTS:Picture", true, 0}};
    return table;
}

std::string idRow(int id) {
    return TpsRowImage(4).integer(0, 4, id).bytes();
}

TEST(TpsLayoutTest, memosComeTogetherFromTheirPiecesForTheirOwnRecordsOnly) {
    // With pieces of 256 bytes this text takes three, of 256, 256 and 40, each with its own letter
    // so that a lost or swapped piece shows.
    const std::string text = std::string(256, 'a') + std::string(256, 'b') + std::string(40, 'c');
    std::string picture;
    for (int i = 0; i < 700; ++i) {
        // Steps of 7 run through all 256 byte values, zero included, before repeating.
        picture.push_back(static_cast<char>(i * 7));
    }
    TpsWriter writer;
    writer.addTable(notesTable(1, "UNNAMED"));
    writer.addTable(notesTable(3, "OTHER"));
    writer.addRow(1, {4, idRow(1), {text, picture}});
    writer.addRow(3, {5, idRow(9), {"other table's memo"}});
    // Record 6 has no memos and reads as two empty ones. Record 7 has a picture of one zero byte,
    // which must not pass for an empty one.
    writer.addRow(1, {6, idRow(2), {}});
    writer.addRow(1, {7, idRow(3), {"", std::string(1, '\0')}});
    // Entries that are not rows: character tables, key entries and a kind nobody knows.
    writer.addEntry(std::string("\x00\x00\x00\x01\xFB\x01", 6), std::string(300, 'x'));
    writer.addEntry(std::string("\x00\x00\x00\x01\x00", 5) + bigEndian(4), {});
    writer.addEntry(std::string("\x00\x00\x00\x01\xF4", 5), "?");
    const auto file = openOrFail(tps::TpsFile::fromBytes(writer.build({.memoPiece = 256}), "notes.tps"));
    ASSERT_TRUE(file);
    const auto& table = *file->findTable("UNNAMED");
    const auto records = readAll(*file, table);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].memos, (std::vector<std::string>{text, picture}));
    EXPECT_EQ(records[1].memos, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(records[2].memos, (std::vector<std::string>{"", std::string(1, '\0')}));
    const auto other = readAll(*file, *file->findTable("OTHER"));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].memos[0], "other table's memo");
}

TEST(TpsLayoutTest, aMemoWithAMissingPieceOrWithoutItsRecordIsReported) {
    // Adds one more memo piece to a table with records 2 and 4, and returns the error. The key is
    // the table number, a kind byte, the record number, the memo number 0 and the piece number in
    // two bytes, high byte first.
    const auto withExtraPiece = [](std::uint32_t owner, std::uint16_t sequence) {
        TpsWriter writer;
        writer.addTable(notesTable(1, "UNNAMED"));
        writer.addRow(1, {2, idRow(1), {std::string(300, 'm')}});
        writer.addRow(1, {4, idRow(2), {}});
        std::string key = std::string("\x00\x00\x00\x01\xFC", 5) + bigEndian(owner) + '\0';
        key += static_cast<char>(sequence >> 8);
        key += static_cast<char>(sequence & 0xFF);
        writer.addEntry(key, "stray");
        return readEverything(writer.build({.memoPiece = 256}));
    };
    // The 300 characters of record 2 fill pieces 0 and 1, so piece 3 leaves a gap at 2.
    EXPECT_EQ(withExtraPiece(2, 3),
              "damaged.tps: the page at 0x200: entry 8 is piece 3 of memo 0 of record 2: a piece "
              "before it is missing");
    // A missing record is tried between the existing numbers and, below, after the last one.
    EXPECT_EQ(withExtraPiece(3, 0),
              "damaged.tps: table UNNAMED, memo pieces of record 3, which the table does not hold");
    EXPECT_EQ(withExtraPiece(9, 0),
              "damaged.tps: table UNNAMED, memo pieces of record 9, which the table does not hold");
}

TEST(TpsLayoutTest, tableNamesFallBackToTheFieldPrefix) {
    TpsWriter writer;
    // With no name given, the part of the field names before the colon serves, here NTS.
    auto table = notesTable(7, "");
    writer.addTable(table);
    writer.addRow(7, {8, idRow(1), {}});
    const auto file = openOrFail(tps::TpsFile::fromBytes(writer.build(), "prefix.tps"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->tables().at(0).name, "NTS");
}

} // namespace
} // namespace qv::test
