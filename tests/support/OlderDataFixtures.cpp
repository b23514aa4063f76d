/*
 * Turns lists of plain test rows into TPS writers and, for a whole folder, into four files on
 * disk. A Layout is the common source of both the table definition and the byte offsets used to
 * fill the rows, so the two agree as long as field numbers and lengths in the writers match the
 * layout functions. The one-table writers go through singleTableWriter; oldLocationsWriter does
 * the same by hand because it puts two tables in one file. Tables are added first, then rows, with
 * record numbers starting just after the last table number.
 */
#include "support/OlderDataFixtures.h"

namespace qv::test {
namespace {

// A table's fields laid out one after another, with the declared prefix.
class Layout final {
public:
    // The prefix goes before each field, memo and key name with a colon, so "URL" and "Rating"
    // give "URL:Rating".
    explicit Layout(std::string prefix)
        : m_prefix(std::move(prefix)) {}
    // Starts the field where the one before it ended, so the order of the calls decides the
    // offsets and also the field numbers that key() and offset() take. Inserting a field in the
    // middle shifts both for all that follow.
    Layout& field(std::uint8_t type, const std::string& name, std::uint16_t length, std::uint8_t places = 0) {
        m_table.fields.push_back({type, m_prefix + ":" + name, m_offset, length, 1, places, {}});
        m_offsets.push_back(m_offset);
        // The running offset has 16 bits, so the lengths of a table may add up to at most 65535.
        m_offset = static_cast<std::uint16_t>(m_offset + length);
        return *this;
    }
    // Memos take no space in the record and do not move the offset. Their order here is the order
    // in which a row must list its memo texts.
    Layout& memo(const std::string& name, std::uint16_t length) {
        m_table.memos.push_back({m_prefix + ":" + name, false, length});
        return *this;
    }
    // `fields` holds field numbers counted from zero, most significant first: {2, 1} sorts by the
    // third field, then by the second.
    Layout& key(const std::string& name, std::uint8_t flags, std::vector<std::uint16_t> fields) {
        m_table.keys.push_back({m_prefix + ":" + name, flags, std::move(fields)});
        return *this;
    }
    // Call it after the last field(), since the record length is the offset reached so far. It
    // returns a copy, and offset() works both before and after it.
    TpsTableLayout table(std::uint32_t number, std::string name) {
        m_table.number = number;
        m_table.name = std::move(name);
        m_table.recordLength = m_offset;
        return m_table;
    }
    // Throws std::out_of_range for a field number that was never declared.
    std::uint16_t offset(std::size_t field) const { return m_offsets.at(field); }

private:
    std::string m_prefix;
    TpsTableLayout m_table;
    std::vector<std::uint16_t> m_offsets;
    std::uint16_t m_offset = 0;
};

constexpr std::uint8_t Unique = 0x02 | 0x04;     // excludes empty, case-insensitive
constexpr std::uint8_t Duplicates = 0x01 | 0x04; // case-insensitive

// Offsets come to 0, 255, 355, 385 and 387, and the record length to 397.
Layout olderLocationsLayout() {
    Layout layout("URL");
    layout.field(TpsString, "Location", 255)
        .field(TpsString, "Description", 100)
        .field(TpsString, "Category", 30)
        .field(TpsDecimal, "Rating", 2)
        .field(TpsString, "Keyword", 10)
        .memo("SiteInfo", 1000)
        .key("K_Location", Unique, {0})
        .key("K_Description", Duplicates | 0x02, {1})
        .key("K_Category", Duplicates, {2, 1});
    return layout;
}

// Description and Category are wider here than in the older layout, so Rating moves from offset
// 385 to 560. The whole record is 2355 bytes long.
Layout locationsLayout() {
    Layout layout("URL");
    layout.field(TpsString, "Location", 255)
        .field(TpsString, "Description", 255)
        .field(TpsString, "Category", 50)
        .field(TpsDecimal, "Rating", 2)
        .field(TpsString, "Keyword", 10)
        .field(TpsLong, "LastVisit", 4)
        .field(TpsLong, "LastValidated", 4)
        .field(TpsByte, "Validated", 1)
        .field(TpsString, "MovedTo", 255)
        .field(TpsString, "Comments", 1024)
        .field(TpsString, "UserName", 40)
        .field(TpsString, "Password", 20)
        .field(TpsString, "Custom1", 60)
        .field(TpsString, "Custom2", 60)
        .field(TpsString, "Custom3", 60)
        .field(TpsString, "OriginalFilename", 255)
        .memo("SiteInfo", 1000)
        .key("K_Location", Unique, {0})
        .key("K_Category", Duplicates, {2, 1});
    return layout;
}

Layout configurationLayout() {
    Layout layout("CF");
    layout.field(TpsString, "DataType", 40)
        .field(TpsString, "DataValue", 255)
        .key("KeyDataType", Unique | 0x10, {0});
    return layout;
}

Layout categoriesLayout() {
    Layout layout("CAT");
    layout.field(TpsString, "Category", 50)
        .field(TpsByte, "Flag", 1)
        .memo("Description", 1000)
        .key("K_Category", Unique, {0});
    return layout;
}

Layout fragmentsLayout() {
    Layout layout("HTM");
    layout.field(TpsString, "Category", 50)
        .field(TpsString, "TypeOfHTML", 30)
        .memo("HTMLtoAdd", 1000)
        .key("KeyCategoryHTML", Unique | 0x10, {0, 1});
    return layout;
}

// The key runs over Type, Date, Time and FieldContents, which is not the order of the fields in
// the record; hence {0, 2, 3, 1}.
Layout historyLayout() {
    Layout layout("HIS");
    layout.field(TpsString, "Type", 10)
        .field(TpsString, "FieldContents", 255)
        .field(TpsLong, "Date", 4)
        .field(TpsLong, "Time", 4)
        .key("KeyType", Unique, {0, 2, 3, 1});
    return layout;
}

// Record numbers come from one counter per file, after the table numbers.
class RecordNumbers final {
public:
    explicit RecordNumbers(std::uint32_t first)
        : m_next(first) {}
    std::uint32_t next() { return m_next++; }

private:
    std::uint32_t m_next;
};

// A file of one table, "UNNAMED", with a row per item: `fill` writes the row and returns its memos.
template <class Item, class Fill>
TpsWriter singleTableWriter(const Layout& layout, const std::vector<Item>& items, Fill fill) {
    // table() changes the layout it is called on, so it runs on a copy and the caller's layout can
    // stay const.
    auto copy = layout;
    const auto table = copy.table(1, "UNNAMED");
    TpsWriter writer;
    writer.addTable(table);
    // The table itself has number 1, so three items become records 2, 3 and 4.
    RecordNumbers numbers(2);
    for (const auto& item : items) {
        TpsRowImage row(table.recordLength);
        // `fill` has to run before row.bytes() is read below, because it writes the fields into
        // the row.
        auto memos = fill(row, item);
        writer.addRow(1, {numbers.next(), row.bytes(), std::move(memos)});
    }
    return writer;
}

} // namespace

TpsTableLayout olderLocationsTable() {
    return olderLocationsLayout().table(1, "UNNAMED");
}

// The lengths repeat those of olderLocationsLayout: a longer one here would spill into the next
// field, for text is padded to the full length given.
TpsWriter olderLocationsWriter(const std::vector<OlderLocation>& locations) {
    const auto layout = olderLocationsLayout();
    return singleTableWriter(layout, locations, [&](TpsRowImage& row, const OlderLocation& l) {
        row.text(layout.offset(0), 255, l.location)
            .text(layout.offset(1), 100, l.description)
            .text(layout.offset(2), 30, l.category)
            .decimal(layout.offset(3), 2, l.rating)
            .text(layout.offset(4), 10, l.keyword);
        return std::vector<std::string>{l.siteInfo};
    });
}

// Both tables share one file and one record counter. With two locations, these get records 3 and
// 4, and the first configuration row gets 5.
TpsWriter oldLocationsWriter(const std::vector<OldLocation>& locations,
                             const std::vector<std::pair<std::string, std::string>>& configuration) {
    auto layout = locationsLayout();
    auto settings = configurationLayout();
    const auto locationsTable = layout.table(1, "Locations");
    const auto configurationTable = settings.table(2, "Configuration");
    TpsWriter writer;
    writer.addTable(locationsTable);
    writer.addTable(configurationTable);
    RecordNumbers numbers(3);
    for (const auto& l : locations) {
        TpsRowImage row(locationsTable.recordLength);
        row.text(layout.offset(0), 255, l.location)
            .text(layout.offset(1), 255, l.description)
            .text(layout.offset(2), 50, l.category)
            .decimal(layout.offset(3), 2, l.rating)
            .text(layout.offset(4), 10, l.keyword)
            .integer(layout.offset(5), 4, l.lastVisit)
            .integer(layout.offset(6), 4, l.lastValidated)
            .integer(layout.offset(7), 1, l.validated)
            .text(layout.offset(8), 255, l.movedTo)
            .text(layout.offset(9), 1024, l.comments)
            .text(layout.offset(10), 40, l.userName)
            .text(layout.offset(11), 20, l.password)
            .text(layout.offset(12), 60, l.custom1)
            .text(layout.offset(13), 60, l.custom2)
            .text(layout.offset(14), 60, l.custom3)
            .text(layout.offset(15), 255, l.originalFilename);
        // The single memo text matches the only memo of the layout, SiteInfo; an empty text leaves
        // no memo entry in the file.
        writer.addRow(1, {numbers.next(), row.bytes(), {l.siteInfo}});
    }
    for (const auto& [name, value] : configuration) {
        TpsRowImage row(configurationTable.recordLength);
        row.text(settings.offset(0), 40, name).text(settings.offset(1), 255, value);
        // Configuration declares no memos, so its rows carry an empty list.
        writer.addRow(2, {numbers.next(), row.bytes(), {}});
    }
    return writer;
}

// Only the category is put in the row; Flag keeps the byte that a new row image has there. The
// description goes to the memo.
TpsWriter oldCategoriesWriter(const std::vector<OldCategory>& categories) {
    const auto layout = categoriesLayout();
    return singleTableWriter(layout, categories, [&](TpsRowImage& row, const OldCategory& c) {
        row.text(layout.offset(0), 50, c.category);
        return std::vector<std::string>{c.description};
    });
}

TpsWriter oldFragmentsWriter(const std::vector<OldFragment>& fragments) {
    const auto layout = fragmentsLayout();
    return singleTableWriter(layout, fragments, [&](TpsRowImage& row, const OldFragment& f) {
        row.text(layout.offset(0), 50, f.category).text(layout.offset(1), 30, f.type);
        return std::vector<std::string>{f.html};
    });
}

TpsWriter oldHistoryWriter(const std::vector<OldHistory>& history) {
    const auto layout = historyLayout();
    return singleTableWriter(layout, history, [&](TpsRowImage& row, const OldHistory& h) {
        row.text(layout.offset(0), 10, h.type)
            .text(layout.offset(1), 255, h.fieldContents)
            .integer(layout.offset(2), 4, h.date)
            .integer(layout.offset(3), 4, h.time);
        // The history table has no memos, so the row returns none.
        return std::vector<std::string>{};
    });
}

// The directory must already exist, as opening a file for writing does not create one. Files of
// the same names are replaced.
void writeOldDataFolder(const std::filesystem::path& directory, const OldDataFolder& folder,
                        const std::string& owner, const TpsWriteOptions& options) {
    // The owner is set on a copy, so that it applies to URLDATA.TPS alone and the other three
    // files follow `options` as passed.
    auto encrypted = options;
    encrypted.owner = owner;
    oldLocationsWriter(folder.locations, folder.configuration).write(directory / "URLDATA.TPS", encrypted);
    oldCategoriesWriter(folder.categories).write(directory / "URL_C.TPS", options);
    oldFragmentsWriter(folder.fragments).write(directory / "URL_H.TPS", options);
    oldHistoryWriter(folder.history).write(directory / "URL_Y.TPS", options);
}

} // namespace qv::test
