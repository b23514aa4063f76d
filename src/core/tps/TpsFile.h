#pragma once

#include "tps/Result.h"
#include "tps/TableInfo.h"
#include "tps/Value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tps {

class TpsFile;

struct Record {
    std::uint32_t number = 0;
    std::vector<Value> fields;      // the table's top-level fields in order; a group holds its members
    std::vector<std::string> memos; // one per memo field: the text as stored, or the BLOB's bytes
};

// Where an entry lies in the content of its expanded page.
struct PageEntry {
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t keyLength = 0;
};

// The entries of one kind of one table, in the order of the file's tree.
class EntryCursor final {
public:
    EntryCursor() = default;
    EntryCursor(const TpsFile& file, std::size_t firstLeaf, std::uint32_t table, std::uint8_t kind);

    // The current entry (key and data together); empty at the end.
    std::string_view entry() const { return m_entry; }
    std::size_t keyLength() const { return m_keyLength; }
    bool atEnd() const { return m_entry.empty(); }
    void advance();
    const std::optional<ReadError>& error() const { return m_error; }

private:
    bool matches(std::string_view content) const;
    void settle();
    bool loadLeaf();

    const TpsFile* m_file = nullptr;
    std::size_t m_leaf = 0;
    std::uint32_t m_table = 0;
    std::uint8_t m_kind = 0;
    std::vector<std::uint8_t> m_expanded;
    std::vector<std::uint8_t> m_content;
    std::vector<PageEntry> m_entries;
    std::size_t m_next = 0;
    std::string_view m_entry;
    std::size_t m_keyLength = 0;
    bool m_started = false;
    std::optional<ReadError> m_error;
};

// Reads the records of one table in the order of their record numbers, each with its memos.
class RecordReader final {
public:
    // False at the end of the table, or on an error (see error()).
    bool next(Record& record);
    const std::optional<ReadError>& error() const { return m_error; }
    const TableInfo& table() const { return *m_table; }

private:
    friend class TpsFile;
    RecordReader(const TpsFile& file, const TableInfo& table, std::size_t rowLeaf, std::size_t memoLeaf);
    bool attachMemos(Record& record);
    void fail(std::string text);

    const TpsFile* m_file;
    const TableInfo* m_table;
    std::vector<int> m_topLevel;
    EntryCursor m_rows;
    EntryCursor m_memos;
    std::optional<ReadError> m_error;
};

// A data file of the older format, read whole and checked when it is opened: the header, every page
// of its tree, the order of the entries and the table definitions.
class TpsFile final {
public:
    // `ownerPassword` opens a file written with one; a file in the clear ignores it.
    static Result<std::unique_ptr<TpsFile>> open(const std::filesystem::path& path,
                                                 std::string_view ownerPassword = {});
    // The same for a file already in memory; `name` stands for the file in errors.
    static Result<std::unique_ptr<TpsFile>> fromBytes(std::vector<std::uint8_t> bytes, std::string name,
                                                      std::string_view ownerPassword = {});

    const std::string& name() const { return m_name; }
    bool encrypted() const { return m_encrypted; }
    const std::vector<TableInfo>& tables() const { return m_tables; }
    // By name, letter case ignored.
    const TableInfo* findTable(std::string_view name) const;

    RecordReader records(const TableInfo& table) const;

    // The leaf pages in key order, as the tree lists them; and as a scan of the blocks finds them.
    std::vector<std::uint32_t> leafPages() const;
    std::vector<std::uint32_t> scanLeafPages() const;

private:
    struct Block {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    struct PageHeader {
        std::uint32_t offset = 0;
        std::uint16_t storedSize = 0;
        std::uint16_t expandedSize = 0;
        std::uint16_t count = 0;
        std::uint8_t level = 0;
    };
    struct TablePlace {
        std::size_t rowLeaf = SIZE_MAX;  // the first leaf holding a row of the table
        std::size_t memoLeaf = SIZE_MAX; // the first leaf holding a memo piece of the table
    };
    TpsFile(std::vector<std::uint8_t> bytes, std::string name);
    std::optional<ReadError> decrypt(std::string_view ownerPassword);
    std::optional<ReadError> readHeader();
    std::optional<ReadError> walk(std::uint64_t offset, int parentLevel, std::vector<bool>& visited);
    std::optional<ReadError> readPageHeader(std::uint64_t offset, PageHeader& header) const;
    std::optional<ReadError> scanLeaves();
    ReadError damaged(std::string text) const;
    ReadError pageError(std::uint64_t offset, const std::string& text) const;

    // Expands leaf `leaf` and splits it into its entries.
    bool decodeLeaf(std::size_t leaf, std::vector<std::uint8_t>& expanded, std::vector<std::uint8_t>& content,
                    std::vector<PageEntry>& entries, std::string& what) const;

    std::vector<std::uint8_t> m_bytes;
    std::string m_name;
    bool m_encrypted = false;
    std::vector<Block> m_blocks;
    std::uint64_t m_root = 0;
    std::vector<PageHeader> m_leaves;
    std::vector<TableInfo> m_tables;
    std::vector<TablePlace> m_places; // beside m_tables

    friend class EntryCursor;
};

} // namespace qv::tps
