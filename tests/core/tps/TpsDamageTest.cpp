// Damaged files: every one ends in a clear error (or reads, where the damage hides in a value),
// never in a crash or a hang. The suite runs under the address and undefined-behaviour sanitizers.
#include "TpsTestSupport.h"

#include "support/TpsWriter.h"

namespace qv::test {
namespace {

// The owner is the password the file is read with; it is empty for a file in the clear.
struct Sample {
    const char* name;
    const char* owner;
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> list = {
        {"BATCH10001.TPS", ""},      {"COMPREHENSIVE.TPS", ""}, {"ENCRYPTED.TPS", "sample-owner"},
        {"SUPERFILE.TPS", ""},       {"UNNAMED.TPS", ""},       {"array-of-groups.TPS", ""},
        {"encrypted-a.tps", "a"},    {"not-encrypted.tps", ""}, {"table-with-memos.tps", ""},
        {"table-with-time.TPS", ""}, {"table.tps", ""}};
    return list;
}

class TpsDamageTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> bytesOf(const std::string& name) {
        return fileBytes(directory.copyFixture("tps/" + name));
    }
    TestDirectory directory;
};

// Each file must read without error when whole, so that a later error comes from the cut. Below
// 512 bytes the header itself is incomplete; from 512 on it can be read, and the length it states
// no longer matches. The lengths 511 and 512 sit on both sides of that border.
TEST_F(TpsDamageTest, aTruncatedFileSaysSo) {
    for (const auto& sample : samples()) {
        const auto whole = bytesOf(sample.name);
        ASSERT_EQ(readEverything(whole, sample.owner), "") << sample.name;
        for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{511}, std::size_t{512},
                                         std::size_t{0x300}, whole.size() / 2, whole.size() - 1}) {
            const std::vector<std::uint8_t> cut(whole.begin(),
                                                whole.begin() + static_cast<std::ptrdiff_t>(length));
            const auto error = readEverything(cut, sample.owner);
            EXPECT_NE(error.find(length < 512 ? "too short for its header" : "bytes long, but it is"),
                      std::string::npos)
                << sample.name << " cut at " << length << ": " << error;
        }
    }
}

// A byte changed where the format's own rules catch it.
TEST_F(TpsDamageTest, changedStructureIsNamedWithItsPlace) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        const char* error;
    };
    const auto original = bytesOf("COMPREHENSIVE.TPS");
    // The two bytes at 0x1C, low byte first, count steps of 0x100 from 0x200: a stored 3 would
    // mean 0x500. The offset is needed to damage the root page itself.
    const std::size_t root = 0x200 + 0x100 * (original[0x1C] | original[0x1D] << 8);
    // Each case names a part of the expected message. A 3 in the high byte of the header size, for
    // example, makes 3 * 256 = 768.
    const std::vector<Case> cases = {
        {"header size", 0x05, 0x03, "the header gives its own size as 768"},
        {"file length", 0x07, 0x01, "bytes long, but it is 60160"},
        {"signature", 0x0E, 'T', "not a data file of the older format"},
        {"first block's end", 0x110 + 4 * 4 + 1, 0x7F, "beyond the end of the file"},
        {"root reference", 0x1C, 0xFF, "the page at "},
        {"root's own offset", root, 0x01, "it does not start with its own offset"},
        {"root's level", root + 12, 0x09, "below a page of level"},
        {"root's child count", root + 10, 0xFF, "children do not fit in it"},
    };
    for (const auto& c : cases) {
        auto changed = original;
        changed[c.offset] = c.value;
        const auto error = readEverything(changed);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // rfind from position 0 can match only at the start, so this checks that the message opens
        // with the file name.
        EXPECT_EQ(error.rfind("damaged.tps: ", 0), 0u) << c.what << ": " << error;
    }
}

// Rows and definitions lie in the clear in an uncompressed file, where they are easy to find.
TEST_F(TpsDamageTest, changedRowsAndDefinitionsAreNamed) {
    TpsWriter writer;
    TpsTableLayout table;
    table.recordLength = 12;
    table.fields = {
        {TpsLong, "DMG:Id", 0, 4}, {TpsDecimal, "DMG:Amount", 4, 4, 1, 2}, {TpsPString, "DMG:Name", 8, 4}};
    writer.addTable(table);
    // Rows get the numbers 2, 3 and 4, one more than their id, and 1050 with two decimals is the
    // amount 10.50.
    for (int id = 1; id <= 3; ++id) {
        writer.addRow(1, {static_cast<std::uint32_t>(id + 1),
                          TpsRowImage(12).integer(0, 4, id).decimal(4, 4, 1050).pstring(8, "ab").bytes(),
                          {}});
    }
    const auto original = writer.build({.compress = false, .sharePrefixes = false});
    const auto find = [&](const std::string& text) {
        const std::vector<std::uint8_t> pattern(text.begin(), text.end());
        const auto at = std::search(original.begin(), original.end(), pattern.begin(), pattern.end());
        EXPECT_NE(at, original.end());
        return static_cast<std::size_t>(at - original.begin());
    };
    // A row's key has nine bytes: the table number, a kind byte and the record number, both
    // numbers with the high byte first. The row's data therefore starts at firstRow + 9, and its
    // lengths lie just before the key. The explicit 9 keeps the zero bytes, at which a plain
    // literal would end.
    const std::size_t firstRow = find(std::string("\x00\x00\x00\x01\xF3\x00\x00\x00\x02", 9));
    // Points past the seven-byte key, so that the offsets below count from the start of the
    // definition.
    const std::size_t definition = find(std::string("\x00\x00\x00\x01\xFA\x00\x00", 7)) + 7;
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        const char* error;
    };
    // The amount starts 4 bytes into the row and the name 8. The name has 4 bytes, one for the
    // count and three for text, so a count of 4 is too many. In the field offset the high byte
    // becomes 0x0A, which moves the field to 2560 or beyond in a record of 12 bytes.
    const std::vector<Case> cases = {
        {"row's total length", firstRow - 4, 0x30, "inconsistent lengths"},
        {"row's key length", firstRow - 2, 0x05, "is a row with a key of 5 bytes"},
        {"row out of order", firstRow + 8, 0x09, "is out of key order"},
        {"decimal digit", firstRow + 9 + 4, 0x0A,
         "record 2: a DECIMAL with the digit 10 in field DMG:Amount"},
        {"decimal sign", firstRow + 9 + 4, 0x50, "a DECIMAL with the sign nibble 5"},
        {"counted text", firstRow + 9 + 8, 0x04, "field DMG:Name says it holds 4 characters in 3"},
        {"record length", definition + 2, 0x0D, "has rows of 12 to 12 bytes, but its records are 13"},
        {"field count", definition + 4, 0x04, "the definition ends inside a field's type"},
        {"field offset", definition + 10 + 1, 0x0A, "field 1 (DMG:Id) lies beyond the end of the record"},
    };
    ASSERT_EQ(readEverything(original), "");
    for (const auto& c : cases) {
        auto changed = original;
        changed[c.offset] = c.value;
        const auto error = readEverything(changed);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

// Every single byte of the small files changed in turn: whatever comes out, it comes out cleanly.
TEST_F(TpsDamageTest, everyByteChangedEndsCleanly) {
    for (const auto& sample : samples()) {
        const auto original = bytesOf(sample.name);
        // A file is read once for each of its bytes, so the cost grows steeply with its size.
        if (original.size() > 4096) {
            continue;
        }
        std::size_t errors = 0;
        for (std::size_t offset = 0; offset < original.size(); ++offset) {
            auto changed = original;
            // XOR with a value other than zero changes the byte whatever it was.
            changed[offset] ^= 0x5A;
            errors += readEverything(std::move(changed), sample.owner).empty() ? 0 : 1;
        }
        // Changes inside a value may go unnoticed, so just one of the reads has to fail.
        EXPECT_GT(errors, 0u) << sample.name;
    }
}

} // namespace
} // namespace qv::test
