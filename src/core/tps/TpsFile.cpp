/*
 * Holds a data file in memory, finds its tables and reads their records. fromBytes runs the stages
 * in a fixed order: decrypt puts the bytes in the clear, readHeader fills m_blocks and m_root,
 * walk follows the page tree into m_leaves, and scanLeaves checks the entries and fills m_tables
 * and m_places. records then starts a RecordReader, which moves two EntryCursors side by side
 * through the leaves, one over rows and one over memo pieces. Reading records relies on what
 * scanLeaves has checked, such as key lengths, key order and memo numbers.
 */
#include "tps/TpsFile.h"

#include "tps/Bytes.h"
#include "tps/CodePage.h"
#include "tps/FormatProbe.h"
#include "tps/OwnerKey.h"
#include "tps/Rle.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace qv::tps {
namespace {

constexpr std::uint64_t PageUnit = 0x100;
constexpr std::size_t PageHeaderSize = 13;
// The header holds 60 starts from 0x20 and 60 ends from 0x110; with 4 bytes each, the starts stop
// at 0x110 and the ends at 0x200, the header's size.
constexpr std::size_t BlockPairs = 60;
constexpr int MaximumTreeLevel = 16;
// Both length bits set and nothing copied, as the first entry has no entry before it to take
// lengths or bytes from.
constexpr std::uint8_t FirstFrame = 0xC0;

constexpr std::uint8_t RowKind = 0xF3;
constexpr std::uint8_t StatisticsKind = 0xF6;
constexpr std::uint8_t DefinitionKind = 0xFA;
constexpr std::uint8_t MemoKind = 0xFC;
// Stands in the first byte of a key, where the keys of other entries hold the highest byte of the
// table number.
constexpr std::uint8_t NameMark = 0xFE;
// A row key is the table number in 4 bytes, the kind in 1 and the record number in 4. A definition
// key ends in a 2-byte piece number instead; a memo key goes on after the record number with 1
// byte for the memo and 2 for the piece.
constexpr std::size_t RowKeyLength = 9;
constexpr std::size_t DefinitionKeyLength = 7;
constexpr std::size_t MemoKeyLength = 12;
constexpr std::size_t NameDataLength = 4;

// Page references count 256-byte units from the end of the header: reference 2 is 0x200 + 2 *
// 0x100 = 0x400. Widening before the multiplication keeps large references from wrapping.
std::uint64_t pageOffset(std::uint32_t reference) {
    return HeaderSize + static_cast<std::uint64_t>(reference) * PageUnit;
}

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

const std::uint8_t* bytesOf(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Splits a page body into `count` entries. Each entry may begin with bytes of the one before it;
// the lengths of the one before hold unless the frame byte gives new ones.
bool unframe(ByteSpan body, std::size_t count, std::vector<std::uint8_t>& content,
             std::vector<PageEntry>& entries, std::string& what) {
    content.clear();
    entries.clear();
    std::size_t position = 0;
    std::size_t total = 0;
    std::size_t keyLength = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string which = "entry " + std::to_string(i + 1) + " of " + std::to_string(count);
        if (position >= body.size()) {
            what = which + " is missing";
            return false;
        }
        const std::uint8_t frame = body[position++];
        if (i == 0 && frame != FirstFrame) {
            what = "the first entry's frame byte is " + hex(frame);
            return false;
        }
        // Bit 0x80 announces a new total length and bit 0x40 a new key length, 2 bytes each, in
        // that order; the low six bits count the bytes copied. A frame of 0x03 after an entry of
        // 12 bytes copies 3, takes 9 from the body and keeps both lengths.
        const std::size_t lengths = ((frame & 0x80) ? 2 : 0) + ((frame & 0x40) ? 2 : 0);
        if (body.size() - position < lengths) {
            what = which + " ends inside its lengths";
            return false;
        }
        if (frame & 0x80) {
            total = le16(body.data() + position);
            position += 2;
        }
        if (frame & 0x40) {
            keyLength = le16(body.data() + position);
            position += 2;
        }
        const std::size_t copied = frame & 0x3F;
        const std::size_t previous = entries.empty() ? 0 : entries.back().length;
        // These bounds keep the subtraction below from wrapping and the copy within the entry
        // before.
        if (copied > total || keyLength > total || copied > previous) {
            what = which + " has inconsistent lengths (" + std::to_string(total) + " bytes, key " +
                   std::to_string(keyLength) + ", " + std::to_string(copied) + " copied)";
            return false;
        }
        const std::size_t fresh = total - copied;
        if (body.size() - position < fresh) {
            what = which + " runs past the end of the page";
            return false;
        }
        const std::size_t start = content.size();
        // May move the buffer, so entries keep offsets into it rather than pointers, and the copy
        // below takes its addresses afterwards.
        content.resize(start + total);
        if (copied > 0) {
            std::memcpy(content.data() + start, content.data() + entries.back().start, copied);
        }
        if (fresh > 0) {
            std::memcpy(content.data() + start + copied, body.data() + position, fresh);
        }
        position += fresh;
        entries.push_back({start, total, keyLength});
    }
    if (position != body.size()) {
        what = std::to_string(count) + " entries leave " + std::to_string(body.size() - position) +
               " bytes of the page unused";
        return false;
    }
    return true;
}

// Equal sizes mean that the bytes are stored without compression. body then points into stored and
// expanded stays untouched; otherwise body points into expanded, which must live as long as body
// is used.
bool expandBody(ByteSpan stored, std::size_t expandedSize, std::vector<std::uint8_t>& expanded,
                ByteSpan& body, std::string& what) {
    if (stored.size() == expandedSize) {
        body = stored;
        return true;
    }
    if (!expandRle(stored, expandedSize, expanded, what)) {
        return false;
    }
    body = expanded;
    return true;
}

// What the scan of the leaves learns about one table number.
struct TableTraces {
    std::map<std::uint16_t, std::vector<std::uint8_t>> pieces;
    std::string name;
    // SIZE_MAX stands for no such entry and lies beyond any leaf, so an EntryCursor started with
    // it loads nothing.
    std::size_t rowLeaf = SIZE_MAX;
    std::size_t memoLeaf = SIZE_MAX;
    std::size_t rows = 0;
    std::size_t shortestRow = SIZE_MAX;
    std::size_t longestRow = 0;
    int highestMemo = -1;
};

// The memo piece seen last, to check that every memo's pieces are numbered 0, 1, 2, …
struct MemoPiece {
    std::uint32_t table = 0;
    std::uint32_t owner = 0;
    std::uint8_t memo = 0;
    std::uint16_t sequence = 0;
};

} // namespace

// ---- EntryCursor ----

EntryCursor::EntryCursor(const TpsFile& file, std::size_t firstLeaf, std::uint32_t table, std::uint8_t kind)
    : m_file(&file)
    , m_leaf(firstLeaf)
    , m_table(table)
    , m_kind(kind) {
    if (m_leaf < file.m_leaves.size() && loadLeaf()) {
        settle();
    }
}

bool EntryCursor::matches(std::string_view content) const {
    return content.size() >= 5 && static_cast<std::uint8_t>(content[0]) != NameMark &&
           be32(bytesOf(content)) == m_table && static_cast<std::uint8_t>(content[4]) == m_kind;
}

bool EntryCursor::loadLeaf() {
    std::string what;
    m_next = 0;
    // m_entry points into m_content, which decodeLeaf refills, so the old view is dropped first.
    m_entry = {};
    if (!m_file->decodeLeaf(m_leaf, m_expanded, m_content, m_entries, what)) {
        m_error = m_file->pageError(m_file->m_leaves[m_leaf].offset, what);
        return false;
    }
    return true;
}

// Moves to the next entry of the wanted kind, or to the end once past the last one.
void EntryCursor::settle() {
    for (;;) {
        if (m_next >= m_entries.size()) {
            // Goes on to the next leaf, past leaves without entries too. A leaf that cannot be
            // decoded ends the cursor as the last leaf does, and only m_error tells the two apart.
            if (++m_leaf >= m_file->m_leaves.size() || !loadLeaf()) {
                m_entry = {};
                return;
            }
            continue;
        }
        const auto& entry = m_entries[m_next];
        const std::string_view content(reinterpret_cast<const char*>(m_content.data()) + entry.start,
                                       entry.length);
        if (matches(content)) {
            m_started = true;
            m_entry = content;
            m_keyLength = entry.keyLength;
            return;
        }
        // Entries of one table and kind stand together because the keys are in order, so after the
        // first match a mismatch is the end. Before it, mismatches are entries that share the
        // first leaf and are skipped.
        if (m_started) {
            m_entry = {};
            return;
        }
        ++m_next;
    }
}

// Views taken from entry() hold only until this call, which may load another leaf into the same
// buffers.
void EntryCursor::advance() {
    if (atEnd()) {
        return;
    }
    ++m_next;
    settle();
}

// ---- RecordReader ----

RecordReader::RecordReader(const TpsFile& file, const TableInfo& table, std::size_t rowLeaf,
                           std::size_t memoLeaf)
    : m_file(&file)
    , m_table(&table)
    , m_topLevel(table.topLevelFields())
    , m_rows(file, rowLeaf, table.number, RowKind)
    , m_memos(file, memoLeaf, table.number, MemoKind) {
    if (m_rows.error()) {
        m_error = m_rows.error();
    } else if (m_memos.error()) {
        m_error = m_memos.error();
    }
}

void RecordReader::fail(std::string text) {
    m_error = ReadError{ReadError::Kind::Damaged, m_file->name() + ": table " + m_table->name + ", " + text};
}

// Gives the records in key order. False means either the end or an error, and an error once set
// makes every later call return false.
bool RecordReader::next(Record& record) {
    if (m_error) {
        return false;
    }
    if (m_rows.atEnd()) {
        // Memo pieces left after the last row have no record to go to, which counts as damage.
        if (!m_memos.atEnd()) {
            fail("memo pieces of record " + std::to_string(be32(bytesOf(m_memos.entry()) + 5)) +
                 ", which the table does not hold");
        }
        return false;
    }
    const std::string_view entry = m_rows.entry();
    // The record number follows the 4 bytes of the table number and the 1 of the kind.
    record.number = be32(bytesOf(entry) + 5);
    const std::string_view row = entry.substr(m_rows.keyLength());
    record.fields.resize(m_topLevel.size());
    std::string what;
    for (std::size_t i = 0; i < m_topLevel.size(); ++i) {
        if (!decodeField(*m_table, static_cast<std::size_t>(m_topLevel[i]), row, 0, record.fields[i], what)) {
            fail("record " + std::to_string(record.number) + ": " + what);
            return false;
        }
    }
    if (!attachMemos(record)) {
        return false;
    }
    // row points into the cursor's buffer, so the fields must be decoded before the cursor moves.
    m_rows.advance();
    // An error here concerns the following row: the record in hand is complete and is returned,
    // and the next call returns false.
    if (m_rows.error()) {
        m_error = m_rows.error();
    }
    return true;
}

bool RecordReader::attachMemos(Record& record) {
    record.memos.resize(m_table->memos.size());
    // The caller may pass the same Record again, and pieces are appended below, so old text has to
    // go first.
    for (auto& memo : record.memos) {
        memo.clear();
    }
    // Rows and memo pieces both come in ascending record number, so one pass pairs them. At record
    // 7, pieces of 7 are appended, pieces of 9 wait for a later call, and a piece of 5 has no row
    // and is an error.
    while (!m_memos.atEnd()) {
        const std::string_view entry = m_memos.entry();
        const std::uint32_t owner = be32(bytesOf(entry) + 5);
        if (owner > record.number) {
            break;
        }
        if (owner < record.number) {
            fail("memo pieces of record " + std::to_string(owner) + ", which the table does not hold");
            return false;
        }
        // Byte 9 of the key is the memo number, which scanLeaves has found to be below the number
        // of declared memos. Pieces arrive in sequence, so appending restores the whole.
        record.memos[static_cast<std::uint8_t>(entry[9])].append(entry.substr(m_memos.keyLength()));
        m_memos.advance();
    }
    if (m_memos.error()) {
        m_error = m_memos.error();
        return false;
    }
    for (std::size_t i = 0; i < record.memos.size(); ++i) {
        auto& memo = record.memos[i];
        if (!m_table->memos[i].isBlob() || memo.empty()) {
            continue;
        }
        const std::size_t declared = memo.size() >= 4 ? le32(bytesOf(memo)) : SIZE_MAX;
        if (declared > memo.size() - 4) {
            fail("record " + std::to_string(record.number) + ": BLOB " + m_table->memos[i].name +
                 " is cut short (" + std::to_string(memo.size()) + " bytes stored)");
            return false;
        }
        // A BLOB starts with its length in 4 little-endian bytes. With 12 bytes stored and a
        // length of 5, bytes 4 to 8 remain and the last 3 are dropped.
        memo = memo.substr(4, declared);
    }
    return true;
}

// ---- TpsFile ----

TpsFile::TpsFile(std::vector<std::uint8_t> bytes, std::string name)
    : m_bytes(std::move(bytes))
    , m_name(std::move(name)) {}

ReadError TpsFile::damaged(std::string text) const {
    return {ReadError::Kind::Damaged, m_name + ": " + text};
}

ReadError TpsFile::pageError(std::uint64_t offset, const std::string& text) const {
    return damaged("the page at " + hex(offset) + ": " + text);
}

Result<std::unique_ptr<TpsFile>> TpsFile::open(const std::filesystem::path& path,
                                               std::string_view ownerPassword) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return ReadError{ReadError::Kind::Io, path.string() + ": " + error.message()};
    }
    if (size > UINT32_MAX) {
        return ReadError{ReadError::Kind::Damaged,
                         path.string() + ": the file is larger than the format allows"};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return ReadError{ReadError::Kind::Io, path.string() + ": " + std::strerror(errno)};
    }
    return fromBytes(std::move(bytes), path.string(), ownerPassword);
}

Result<std::unique_ptr<TpsFile>> TpsFile::fromBytes(std::vector<std::uint8_t> bytes, std::string name,
                                                    std::string_view ownerPassword) {
    if (bytes.size() < HeaderSize) {
        return ReadError{ReadError::Kind::Damaged, name + ": the file is " + std::to_string(bytes.size()) +
                                                       " bytes long, too short for its header"};
    }
    std::unique_ptr<TpsFile> file(new TpsFile(std::move(bytes), std::move(name)));
    if (auto error = file->decrypt(ownerPassword)) {
        return *error;
    }
    if (auto error = file->readHeader()) {
        return *error;
    }
    // One flag for each 256-byte unit, with one more for a partial last unit: a file of 0x1234
    // bytes gets 19, and a page at 0x1200 uses number 18.
    std::vector<bool> visited(file->m_bytes.size() / PageUnit + 1);
    if (auto error = file->walk(file->m_root, -1, visited)) {
        return *error;
    }
    if (auto error = file->scanLeaves()) {
        return *error;
    }
    return file;
}

std::optional<ReadError> TpsFile::decrypt(std::string_view ownerPassword) {
    const ByteSpan header(m_bytes.data(), HeaderSize);
    if (isPlainHeader(header)) {
        return std::nullopt;
    }
    // A header in the clear begins with a zero word; the transform leaves no word zero.
    if (le32(header.data()) == 0) {
        return damaged("not a data file of the older format (its header lacks the format's signature)");
    }
    // Asked without a password, so the answer rests on alike blocks alone; it decides below
    // between a wrong password and a file of some other kind.
    const bool looksEncrypted = probeFormat(header, {}) == FileFormat::OlderEncrypted;
    std::optional<OwnerKey> key;
    for (const auto& form : passwordBytes(ownerPassword)) {
        // Each form is tried on a copy, because a wrong key would leave m_bytes scrambled for the
        // next form.
        std::array<std::uint8_t, HeaderSize> copy{};
        std::memcpy(copy.data(), header.data(), HeaderSize);
        const OwnerKey candidate(form);
        for (std::size_t at = 0; at < HeaderSize; at += OwnerKey::BlockSize) {
            candidate.decrypt(copy.data() + at);
        }
        if (isPlainHeader(copy)) {
            key = candidate;
            break;
        }
    }
    if (!key) {
        if (!looksEncrypted) {
            return damaged("not a data file of the older format (its header lacks the format's signature)");
        }
        return ReadError{ReadError::Kind::WrongOwner,
                         m_name +
                             (ownerPassword.empty()
                                  ? ": wrong owner password: the file is encrypted and none was given"
                                  : ": wrong owner password, or an encryption this reader does not know")};
    }
    // The header has to be done first: the block list read in the loop after it is encrypted as
    // well.
    for (std::size_t at = 0; at < HeaderSize; at += OwnerKey::BlockSize) {
        key->decrypt(m_bytes.data() + at);
    }
    // The blocks are listed in the header, now in the clear; the gaps between them never were encrypted.
    for (std::size_t pair = 0; pair < BlockPairs; ++pair) {
        const std::uint64_t begin = pageOffset(le32(m_bytes.data() + 0x20 + 4 * pair));
        // readHeader has not yet checked these pairs, so the end is held to the file's size; a
        // start past it leaves the loop without a step.
        const std::uint64_t end =
            std::min<std::uint64_t>(pageOffset(le32(m_bytes.data() + 0x110 + 4 * pair)), m_bytes.size());
        for (std::uint64_t at = begin; at + OwnerKey::BlockSize <= end; at += OwnerKey::BlockSize) {
            key->decrypt(m_bytes.data() + at);
        }
    }
    m_encrypted = true;
    return std::nullopt;
}

std::optional<ReadError> TpsFile::readHeader() {
    const std::uint8_t* header = m_bytes.data();
    if (le16(header + 4) != HeaderSize) {
        return damaged("the header gives its own size as " + std::to_string(le16(header + 4)));
    }
    // The stored length must match exactly, so a file cut short or with bytes added is refused.
    if (le32(header + 6) != m_bytes.size()) {
        return damaged("the header says the file is " + std::to_string(le32(header + 6)) +
                       " bytes long, but it is " + std::to_string(m_bytes.size()));
    }
    for (std::size_t pair = 0; pair < BlockPairs; ++pair) {
        const std::uint32_t start = le32(header + 0x20 + 4 * pair);
        const std::uint32_t end = le32(header + 0x110 + 4 * pair);
        // Pairs that are empty or begin past the end of the file are passed over without an error.
        if (start == end || pageOffset(start) >= m_bytes.size()) {
            continue;
        }
        if (end < start || pageOffset(end) > m_bytes.size()) {
            return damaged("block " + std::to_string(pair + 1) + " of the header runs from " +
                           hex(pageOffset(start)) + " to " + hex(pageOffset(end)) +
                           ", beyond the end of the file");
        }
        m_blocks.push_back({pageOffset(start), pageOffset(end)});
    }
    // Once sorted, a block can be compared with its neighbour alone to find overlaps. Ends are
    // exclusive, so 0x200 to 0x500 and 0x500 to 0x900 may touch.
    std::sort(m_blocks.begin(), m_blocks.end(),
              [](const Block& a, const Block& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < m_blocks.size(); ++i) {
        if (m_blocks[i].begin < m_blocks[i - 1].end) {
            return damaged("the header's blocks at " + hex(m_blocks[i - 1].begin) + " and " +
                           hex(m_blocks[i].begin) + " overlap");
        }
    }
    m_root = pageOffset(le32(header + 0x1C));
    return std::nullopt;
}

std::optional<ReadError> TpsFile::readPageHeader(std::uint64_t offset, PageHeader& header) const {
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                    [offset](const Block& b) { return offset >= b.begin && offset < b.end; });
    if (block == m_blocks.end() || offset + PageHeaderSize > block->end) {
        return pageError(offset, "it lies outside the file's blocks");
    }
    const std::uint8_t* p = m_bytes.data() + offset;
    if (le32(p) != offset) {
        return pageError(offset, "it does not start with its own offset");
    }
    header.offset = static_cast<std::uint32_t>(offset);
    header.storedSize = le16(p + 4);
    header.expandedSize = le16(p + 6);
    header.count = le16(p + 10);
    header.level = p[12];
    // Both sizes include the 13 header bytes; walk and decodeLeaf subtract them and would wrap on
    // less.
    if (header.storedSize < PageHeaderSize || header.expandedSize < PageHeaderSize) {
        return pageError(offset, "its sizes (" + std::to_string(header.storedSize) + ", " +
                                     std::to_string(header.expandedSize) + ") are smaller than its header");
    }
    if (offset + header.storedSize > block->end) {
        return pageError(offset, "it runs past the end of its block at " + hex(block->end));
    }
    return std::nullopt;
}

// Visits the tree from `offset` down, collecting the leaves in key order.
std::optional<ReadError> TpsFile::walk(std::uint64_t offset, int parentLevel, std::vector<bool>& visited) {
    PageHeader header;
    if (auto error = readPageHeader(offset, header)) {
        return error;
    }
    const std::size_t slot = static_cast<std::size_t>(offset / PageUnit);
    // References give offsets in whole units, so each page has its own slot. A page reached twice
    // would enter its leaves again and repeat their entries.
    if (visited[slot]) {
        return pageError(offset, "the tree reaches it twice");
    }
    visited[slot] = true;
    // The root, told by parentLevel -1, may have a level up to 16, and a child must be exactly one
    // below its parent. So the recursion ends at level 0 after at most 17 pages on a path.
    if (parentLevel < 0 ? header.level > MaximumTreeLevel : header.level != parentLevel - 1) {
        return pageError(
            offset,
            "it is at level " + std::to_string(header.level) +
                (parentLevel < 0 ? " as the root" : " below a page of level " + std::to_string(parentLevel)));
    }
    if (header.level == 0) {
        m_leaves.push_back(header);
        return std::nullopt;
    }
    const std::size_t references = 4 * static_cast<std::size_t>(header.count);
    if (header.count == 0 || header.storedSize < PageHeaderSize + references ||
        header.expandedSize < PageHeaderSize + references) {
        return pageError(offset, "its " + std::to_string(header.count) + " children do not fit in it");
    }
    const std::uint8_t* p = m_bytes.data() + offset;
    // The child references follow the header uncompressed and only the keys after them may be
    // compressed. With 3 children and 60 stored bytes, 60 - 13 - 12 = 35 bytes of keys remain.
    const ByteSpan keys(p + PageHeaderSize + references, header.storedSize - PageHeaderSize - references);
    std::vector<std::uint8_t> expanded;
    std::vector<std::uint8_t> content;
    std::vector<PageEntry> entries;
    ByteSpan body;
    std::string what;
    // The keys are decoded only to check the page; the descent below uses the references alone.
    if (!expandBody(keys, header.expandedSize - PageHeaderSize - references, expanded, body, what) ||
        !unframe(body, header.count, content, entries, what)) {
        return pageError(offset, what);
    }
    for (std::size_t child = 0; child < header.count; ++child) {
        if (auto error = walk(pageOffset(le32(p + PageHeaderSize + 4 * child)), header.level, visited)) {
            return error;
        }
    }
    return std::nullopt;
}

// expanded is working space, while entries hold offsets into content, so those two must be used
// together. Each successful call replaces both.
bool TpsFile::decodeLeaf(std::size_t leaf, std::vector<std::uint8_t>& expanded,
                         std::vector<std::uint8_t>& content, std::vector<PageEntry>& entries,
                         std::string& what) const {
    const auto& page = m_leaves[leaf];
    const ByteSpan stored(m_bytes.data() + page.offset + PageHeaderSize, page.storedSize - PageHeaderSize);
    ByteSpan body;
    return expandBody(stored, page.expandedSize - PageHeaderSize, expanded, body, what) &&
           unframe(body, page.count, content, entries, what);
}

// Reads every leaf once: checks the order of the entries and collects the tables' definitions,
// names and the places of their rows and memos.
std::optional<ReadError> TpsFile::scanLeaves() {
    std::map<std::uint32_t, TableTraces> traces;
    std::vector<std::uint8_t> expanded;
    std::vector<std::uint8_t> content;
    std::vector<PageEntry> entries;
    std::vector<std::uint8_t> previousKey;
    std::optional<MemoPiece> lastPiece;
    std::string what;
    for (std::size_t leaf = 0; leaf < m_leaves.size(); ++leaf) {
        const std::uint64_t offset = m_leaves[leaf].offset;
        if (!decodeLeaf(leaf, expanded, content, entries, what)) {
            return pageError(offset, what);
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = entries[i];
            const std::uint8_t* bytes = content.data() + entry.start;
            const std::string where = "entry " + std::to_string(i + 1) + " ";
            // The order is strict, so equal keys are refused as well. previousKey is a copy and
            // carries the comparison across leaves, whose content is overwritten; the very first
            // entry has nothing to compare with.
            if (leaf + i > 0 && !std::lexicographical_compare(previousKey.begin(), previousKey.end(), bytes,
                                                              bytes + entry.keyLength)) {
                return pageError(offset, where + "is out of key order");
            }
            previousKey.assign(bytes, bytes + entry.keyLength);
            if (entry.length < 5) {
                continue; // the empty entry that starts the tree
            }
            const std::size_t dataLength = entry.length - entry.keyLength;
            if (bytes[0] == NameMark) {
                // A name entry has the mark and the name as its key and the table number as its
                // data.
                if (dataLength != NameDataLength) {
                    return pageError(offset, where + "names a table without its number");
                }
                auto& named = traces[be32(bytes + entry.keyLength)];
                const std::string_view name(reinterpret_cast<const char*>(bytes) + 1, entry.keyLength - 1);
                named.name = decodeText(name);
                continue;
            }
            auto& table = traces[be32(bytes)];
            switch (bytes[4]) {
            case RowKind:
                if (entry.keyLength != RowKeyLength) {
                    return pageError(offset, where + "is a row with a key of " +
                                                 std::to_string(entry.keyLength) + " bytes");
                }
                table.rowLeaf = std::min(table.rowLeaf, leaf);
                ++table.rows;
                table.shortestRow = std::min(table.shortestRow, dataLength);
                table.longestRow = std::max(table.longestRow, dataLength);
                break;
            case DefinitionKind:
                if (entry.keyLength != DefinitionKeyLength) {
                    return pageError(offset, where + "is a piece of a table definition with a key of " +
                                                 std::to_string(entry.keyLength) + " bytes");
                }
                // This piece number is little-endian, so key order is not numeric order: piece 256
                // is stored as 00 01 and sorts before piece 1, stored as 01 00. The map puts them
                // right.
                table.pieces[le16(bytes + 5)].assign(bytes + entry.keyLength, bytes + entry.length);
                break;
            case MemoKind: {
                if (entry.keyLength != MemoKeyLength) {
                    return pageError(offset, where + "is a memo piece with a key of " +
                                                 std::to_string(entry.keyLength) + " bytes");
                }
                const MemoPiece piece{be32(bytes), be32(bytes + 5), bytes[9], be16(bytes + 10)};
                const bool continues = lastPiece && lastPiece->table == piece.table &&
                                       lastPiece->owner == piece.owner && lastPiece->memo == piece.memo;
                // A new memo must begin with piece 0 and each further piece be one higher; 0, 1, 3
                // fails at 3.
                if (piece.sequence != (continues ? lastPiece->sequence + 1 : 0)) {
                    return pageError(offset, where + "is piece " + std::to_string(piece.sequence) +
                                                 " of memo " + std::to_string(piece.memo) + " of record " +
                                                 std::to_string(piece.owner) +
                                                 ": a piece before it is missing");
                }
                lastPiece = piece;
                table.memoLeaf = std::min(table.memoLeaf, leaf);
                table.highestMemo = std::max<int>(table.highestMemo, piece.memo);
                break;
            }
            default:
                break; // statistics, key entries, character tables: not needed to read the rows
            }
        }
    }
    for (auto& [number, table] : traces) {
        const std::string label = "table " + std::to_string(number);
        if (table.pieces.empty()) {
            if (table.rows > 0 || table.highestMemo >= 0) {
                return damaged(label + " holds records but has no definition");
            }
            continue;
        }
        std::vector<std::uint8_t> blob;
        std::uint16_t expected = 0;
        for (const auto& [sequence, piece] : table.pieces) {
            // expected has already moved on when the text is built, hence the 1 taken off: pieces
            // 0, 1, 3 report piece 2.
            if (sequence != expected++) {
                return damaged(label + ": piece " + std::to_string(expected - 1) +
                               " of its definition is missing");
            }
            blob.insert(blob.end(), piece.begin(), piece.end());
        }
        auto parsed = parseTableDefinition(blob, m_name + ": " + label);
        if (!parsed) {
            return parsed.error();
        }
        TableInfo info = std::move(parsed.value());
        info.number = number;
        info.recordCount = table.rows;
        if (!table.name.empty()) {
            info.name = table.name;
        } else if (!info.fields.empty() && info.fields[0].name.find(':') != std::string::npos) {
            info.name = info.fields[0].name.substr(0, info.fields[0].name.find(':'));
        } else {
            info.name = std::to_string(number);
        }
        // If the shortest and the longest row both have the record length, all rows do. Without
        // rows the two still hold their start values and are not compared.
        if (table.rows > 0 &&
            (table.shortestRow != info.recordLength || table.longestRow != info.recordLength)) {
            return damaged("table " + info.name + " has rows of " + std::to_string(table.shortestRow) +
                           " to " + std::to_string(table.longestRow) + " bytes, but its records are " +
                           std::to_string(info.recordLength));
        }
        // Memo numbers count from 0, so with 2 declared memos the highest allowed is 1;
        // attachMemos indexes by this number without a test of its own.
        if (table.highestMemo >= static_cast<int>(info.memos.size())) {
            return damaged("table " + info.name + " holds pieces of memo " +
                           std::to_string(table.highestMemo) + ", but declares " +
                           std::to_string(info.memos.size()) + " memos");
        }
        // One memo kept elsewhere makes the whole file fail to open, even if its other tables
        // could be read.
        for (const auto& memo : info.memos) {
            if (!memo.externalFile.empty()) {
                return ReadError{ReadError::Kind::Unsupported,
                                 m_name + ": table " + info.name + " keeps memo " + memo.name +
                                     " in another file (" + memo.externalFile + ")"};
            }
        }
        // Both lists grow together, because records() uses one index for the two.
        m_tables.push_back(std::move(info));
        m_places.push_back({table.rowLeaf, table.memoLeaf});
    }
    return std::nullopt;
}

const TableInfo* TpsFile::findTable(std::string_view name) const {
    for (const auto& table : m_tables) {
        if (table.name.size() == name.size() &&
            std::equal(table.name.begin(), table.name.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return &table;
        }
    }
    return nullptr;
}

RecordReader TpsFile::records(const TableInfo& table) const {
    // table must be the element of m_tables itself, as findTable returns it; for a copy the
    // difference of the addresses means nothing.
    const auto index = static_cast<std::size_t>(&table - m_tables.data());
    // The reader keeps pointers to this object and to table, so both must outlive it.
    return RecordReader(*this, table, m_places[index].rowLeaf, m_places[index].memoLeaf);
}

std::vector<std::uint32_t> TpsFile::leafPages() const {
    std::vector<std::uint32_t> offsets;
    for (const auto& leaf : m_leaves) {
        offsets.push_back(leaf.offset);
    }
    return offsets;
}

// The other way to find the pages: every page starts with its own offset, on a 256-byte boundary.
std::vector<std::uint32_t> TpsFile::scanLeafPages() const {
    std::vector<std::uint32_t> offsets;
    for (const auto& block : m_blocks) {
        std::uint64_t position = block.begin;
        while (position + PageHeaderSize <= block.end) {
            PageHeader header;
            // An error only means that no page starts here, so the search tries the next unit.
            if (readPageHeader(position, header)) {
                position += PageUnit;
                continue;
            }
            if (header.level == 0) {
                offsets.push_back(header.offset);
            }
            // Rounds up to the next unit after the page: 0x300 with 0x120 stored bytes ends at
            // 0x420 and goes on at 0x500.
            position = (position + header.storedSize + PageUnit - 1) / PageUnit * PageUnit;
        }
    }
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

} // namespace qv::tps
