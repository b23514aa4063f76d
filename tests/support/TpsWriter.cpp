/*
 * Builds a TPS file in memory from table layouts, rows and raw extra entries, then writes it out.
 * A table must be added before its rows. build() turns everything into entries of key and data,
 * sorts them by key, packs them into leaf pages and stacks interior pages on top until a single
 * root is left. Only then are file offsets known, so child references and the header are filled in
 * afterwards, and encryption runs last over the finished bytes. build() changes nothing in the
 * writer, so one writer can be built repeatedly with different options.
 */
#include "support/TpsWriter.h"

#include "tps/OwnerKey.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace qv::test {
namespace {

constexpr std::size_t HeaderBytes = 0x200;
// Pages start at multiples of this, and page references count in these units from the end of the
// header.
constexpr std::size_t PageUnit = 0x100;
// A 4-byte offset, three 2-byte lengths, a 2-byte count and the level byte: 4 + 6 + 2 + 1 = 13.
constexpr std::size_t PageHeaderBytes = 13;
// The most putCount can express: 7 bits in its first byte and 8 in its second.
constexpr std::size_t MaximumCount = 32767;
constexpr char PagePadding = '\xB0';

// Lowest byte first: 0x1234 in two bytes becomes 34 12. Bits above `size` bytes are dropped.
void putLe(std::string& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Highest byte first, so that numbers inside keys sort in numeric order when keys are compared
// byte by byte.
void putBe(std::string& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Overwrites bytes that are already there; the caller makes sure that `at + size` stays within the
// string.
void setLe(std::string& out, std::size_t at, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Below 128 one byte is enough. 200 takes two: its low 7 bits with the top bit set give C8, the
// rest gives 01.
void putCount(std::string& out, std::size_t count) {
    if (count < 0x80) {
        out.push_back(static_cast<char>(count));
    } else {
        out.push_back(static_cast<char>(0x80 | (count & 0x7F)));
        out.push_back(static_cast<char>(count >> 7));
    }
}

void putText(std::string& out, std::string_view text) {
    out += text;
    out.push_back('\0');
}

// Key and data stay apart for sorting, but stand together on a page, where the key length tells
// where the data begins.
struct Entry {
    std::string key;
    std::string data;
    std::string content() const { return key + data; }
};

std::string tableKey(std::uint32_t table, std::uint8_t kind) {
    std::string key;
    putBe(key, table, 4);
    key.push_back(static_cast<char>(kind));
    return key;
}

// Writes the counts first, then fields, memos and keys in the order of the layout. Every field
// needs at least one element, because lengths are divided by that number.
std::string definitionBlob(const TpsTableLayout& table) {
    std::string blob;
    putLe(blob, table.memos.empty() ? 1 : 2, 2);
    putLe(blob, table.recordLength, 2);
    putLe(blob, table.fields.size(), 2);
    putLe(blob, table.memos.size(), 2);
    putLe(blob, table.keys.size(), 2);
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        const auto& field = table.fields[i];
        blob.push_back(static_cast<char>(field.type));
        putLe(blob, field.offset, 2);
        putText(blob, field.name);
        putLe(blob, field.elements, 2);
        putLe(blob, field.length, 2);
        putLe(blob, 0, 2);
        putLe(blob, i, 2);
        if (field.type == TpsDecimal) {
            blob.push_back(static_cast<char>(field.places));
            // The length of one element, while the length written further up covers the whole
            // array.
            blob.push_back(static_cast<char>(field.length / field.elements));
        } else if (field.type == TpsString || field.type == TpsCString || field.type == TpsPString) {
            putLe(blob, field.length / field.elements, 2);
            putText(blob, field.picture);
            // An empty picture thus takes two zero bytes: the end of the text and one more.
            if (field.picture.empty()) {
                blob.push_back('\0');
            }
        }
    }
    for (const auto& memo : table.memos) {
        putText(blob, "");
        blob.push_back('\x01');
        putText(blob, memo.name);
        putLe(blob, memo.length, 2);
        putLe(blob, memo.blob ? 0x05 : 0x00, 2);
    }
    for (const auto& key : table.keys) {
        putText(blob, "");
        blob.push_back('\x01');
        putText(blob, key.name);
        blob.push_back(static_cast<char>(key.flags));
        putLe(blob, key.fields.size(), 2);
        for (const auto field : key.fields) {
            putLe(blob, field, 2);
            putLe(blob, 0, 2);
        }
    }
    return blob;
}

// Entries one after another; each takes from the one before it the bytes they share, and the
// lengths that stay the same are left out.
std::string frame(const std::vector<std::pair<std::string, std::size_t>>& entries, bool share) {
    std::string body;
    const std::string* previous = nullptr;
    std::size_t previousKey = 0;
    for (const auto& [content, keyLength] : entries) {
        std::size_t copied = 0;
        if (previous != nullptr && share) {
            // The count of shared bytes has the low 6 bits of the flag byte, hence the limit of
            // 63. Sharing may run past the key into the data.
            while (copied < 63 && copied < content.size() && copied < previous->size() &&
                   content[copied] == (*previous)[copied]) {
                ++copied;
            }
        }
        // For "abcd" then "abxy", both with 2-byte keys, the first entry is C0, 04 00, 02 00,
        // "abcd"; the second is just 02, "xy".
        std::uint8_t flags = static_cast<std::uint8_t>(copied);
        if (previous == nullptr || content.size() != previous->size()) {
            flags |= 0x80;
        }
        if (previous == nullptr || keyLength != previousKey) {
            flags |= 0x40;
        }
        body.push_back(static_cast<char>(flags));
        if (flags & 0x80) {
            putLe(body, content.size(), 2);
        }
        if (flags & 0x40) {
            putLe(body, keyLength, 2);
        }
        body += content.substr(copied);
        previous = &content;
        previousKey = keyLength;
    }
    return body;
}

struct Page {
    std::uint8_t level = 0;
    std::size_t count = 0;
    // The size if no entry shared bytes or left out a length.
    std::size_t fullSize = 0;
    std::string expanded; // the body as it reads once expanded (child references included)
    std::string stored;   // the body as written
    std::string firstKey; // of the first entry below it
    // Indices rather than pointers, because the list of pages reallocates while it grows.
    std::vector<std::size_t> children;
    std::size_t offset = 0;
};

// Child references stay uncompressed in front, so that build() can fill them in later. The packed
// form is used only when it is shorter than the plain one.
std::string storedBody(const std::string& references, const std::string& entries, bool compress) {
    if (!compress) {
        return references + entries;
    }
    const std::string packed = tpsCompress(entries);
    return references + (packed.size() < entries.size() ? packed : entries);
}

} // namespace

// Cuts a long value and pads a short one with blanks, so the field is filled completely.
TpsRowImage& TpsRowImage::text(std::uint16_t offset, std::uint16_t length, std::string_view value) {
    std::string padded(value.substr(0, length));
    padded.resize(length, ' ');
    return raw(offset, padded);
}

// Takes no field length: the value and its closing zero must fit the field.
TpsRowImage& TpsRowImage::cstring(std::uint16_t offset, std::string_view value) {
    return raw(offset, std::string(value) + '\0');
}

// The length goes in a single byte in front, so a value may have at most 255 bytes.
TpsRowImage& TpsRowImage::pstring(std::uint16_t offset, std::string_view value) {
    return raw(offset, static_cast<char>(value.size()) + std::string(value));
}

TpsRowImage& TpsRowImage::integer(std::uint16_t offset, std::size_t size, std::int64_t value) {
    std::string bytes;
    putLe(bytes, static_cast<std::uint64_t>(value), size);
    return raw(offset, bytes);
}

// Packs one digit per half byte after a leading sign half, F for negative. In two bytes -123
// becomes F1 23 and 5 becomes 00 05; `size` bytes hold 2 * size - 1 digits.
TpsRowImage& TpsRowImage::decimal(std::uint16_t offset, std::size_t size, std::int64_t scaled) {
    std::string nibbles(2 * size, 0);
    nibbles[0] = scaled < 0 ? 0xF : 0;
    std::uint64_t magnitude =
        scaled < 0 ? static_cast<std::uint64_t>(-scaled) : static_cast<std::uint64_t>(scaled);
    for (std::size_t i = nibbles.size(); i-- > 1 && magnitude > 0; magnitude /= 10) {
        nibbles[i] = static_cast<char>(magnitude % 10);
    }
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<char>((nibbles[2 * i] << 4) | nibbles[2 * i + 1]));
    }
    return raw(offset, bytes);
}

TpsRowImage& TpsRowImage::raw(std::uint16_t offset, std::string_view bytes) {
    // Every setter ends up here, so this one check guards the end of the row for all of them. It
    // knows nothing of field borders.
    if (offset + bytes.size() > m_bytes.size()) {
        throw std::out_of_range("a value beyond the end of the row image");
    }
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + offset);
    return *this;
}

// Alternates a counted literal with a count of how often its last byte repeats. "abAAAAAc" becomes
// 3 "abA", 4, 1 "c": five A's are one in the literal and four repeats.
std::string tpsCompress(std::string_view body) {
    std::string out;
    std::size_t i = 0;
    const auto runAt = [&](std::size_t at) {
        std::size_t run = 1;
        while (at + run < body.size() && body[at + run] == body[at]) {
            ++run;
        }
        return run;
    };
    while (i < body.size()) {
        std::size_t end = i;
        std::size_t run = 0;
        while (end < body.size() && end - i < MaximumCount) {
            run = runAt(end);
            // Shorter runs stay in the literal, since breaking it would cost additional count
            // bytes.
            if (run >= 4) {
                break;
            }
            ++end;
        }
        const bool repeats = end < body.size() && run >= 4;
        // The literal includes the first byte of the run, because the repeat count refers to the
        // byte just before it.
        const std::size_t literalEnd = std::min(repeats ? end + 1 : end, i + MaximumCount);
        putCount(out, literalEnd - i);
        out += body.substr(i, literalEnd - i);
        i = literalEnd;
        if (i >= body.size()) {
            break;
        }
        // Zero when the literal stopped at the maximum count instead of at a run; the next literal
        // then simply continues. A run beyond the maximum is also continued in the next round.
        const std::size_t repeat = repeats && literalEnd == end + 1 ? std::min(run - 1, MaximumCount) : 0;
        putCount(out, repeat);
        i += repeat;
        // A body that ends in a repeat gets a closing zero count; one that ends in a literal gets
        // nothing after it.
        if (i >= body.size()) {
            out.push_back('\0');
        }
    }
    return out;
}

// Adding a number again replaces the layout and keeps the rows added so far.
void TpsWriter::addTable(TpsTableLayout table) {
    const auto number = table.number;
    m_tables[number].layout = std::move(table);
}

void TpsWriter::addRow(std::uint32_t table, TpsRowValues row) {
    m_tables.at(table).rows.push_back(std::move(row));
}

void TpsWriter::addEntry(std::string key, std::string data) {
    m_extra.emplace_back(std::move(key), std::move(data));
}

// The remaining pieces keep their sequence numbers, so the file has a gap where this one was.
void TpsWriter::dropDefinitionPiece(std::uint32_t table, std::uint16_t sequence) {
    m_tables.at(table).droppedPieces.push_back(sequence);
}

std::vector<std::uint8_t> TpsWriter::build(const TpsWriteOptions& options) const {
    // An entry with empty key and data comes first after sorting. It also means that there is at
    // least one leaf, even without tables.
    std::vector<Entry> entries{{"", ""}};
    std::uint32_t lastRecord = 0;
    for (const auto& [number, table] : m_tables) {
        const std::string blob = definitionBlob(table.layout);
        // Rounded up: a definition of 700 bytes in pieces of 512 makes two.
        const std::size_t pieces = (blob.size() + options.definitionPiece - 1) / options.definitionPiece;
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            const auto sequence =
                static_cast<std::uint16_t>(options.reverseDefinitionPieces ? pieces - 1 - piece : piece);
            if (std::count(table.droppedPieces.begin(), table.droppedPieces.end(), sequence) > 0) {
                continue;
            }
            std::string key = tableKey(number, 0xFA);
            putLe(key, sequence, 2);
            const std::size_t at =
                (options.reverseDefinitionPieces ? pieces - 1 - piece : piece) * options.definitionPiece;
            entries.push_back({key, blob.substr(at, options.definitionPiece)});
        }
        std::string statistics;
        putLe(statistics, table.rows.size(), 4);
        putLe(statistics, 0, 4);
        entries.push_back({tableKey(number, 0xF6) + '\xF3', statistics});
        for (const auto& row : table.rows) {
            // Row 2 of table 1 gets the key 00 00 00 01 F3 00 00 00 02.
            std::string key = tableKey(number, 0xF3);
            putBe(key, row.record, 4);
            entries.push_back({key, row.image});
            lastRecord = std::max(lastRecord, row.record);
            for (std::size_t memo = 0; memo < row.memos.size(); ++memo) {
                if (row.memos[memo].empty()) {
                    continue;
                }
                std::string stored = row.memos[memo];
                // at() throws if a row has a text for a memo that the layout does not declare.
                // Blobs carry their length in the first four bytes, which count towards the
                // pieces.
                if (table.layout.memos.at(memo).blob) {
                    std::string size;
                    putLe(size, stored.size(), 4);
                    stored = size + stored;
                }
                // Long memos are split over entries that differ only in the sequence at the end of
                // the key, which keeps the pieces in order after sorting.
                for (std::size_t at = 0, sequence = 0; at < stored.size();
                     at += options.memoPiece, ++sequence) {
                    std::string memoKey = tableKey(number, 0xFC);
                    putBe(memoKey, row.record, 4);
                    memoKey.push_back(static_cast<char>(memo));
                    putBe(memoKey, sequence, 2);
                    entries.push_back({memoKey, stored.substr(at, options.memoPiece)});
                }
            }
        }
        std::string name;
        putBe(name, number, 4);
        entries.push_back({'\xFE' + table.layout.name, name});
        // Table numbers count as well as record numbers, so the header's counter is right for
        // tables without rows too.
        lastRecord = std::max(lastRecord, number);
    }
    for (const auto& [key, data] : m_extra) {
        entries.push_back({key, data});
    }
    // Bytes are compared as unsigned: where char is signed, the FE of the name entries would
    // otherwise sort before 00.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::lexicographical_compare(
            a.key.begin(), a.key.end(), b.key.begin(), b.key.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });

    // Leaves: as many entries as fit in the page size, at least one.
    std::vector<Page> pages;
    std::vector<std::size_t> level;
    for (std::size_t first = 0; first < entries.size();) {
        std::vector<std::pair<std::string, std::size_t>> contents;
        std::size_t bytes = 0;
        Page page;
        page.firstKey = entries[first].key;
        // The limit counts keys and data before sharing and compression. An entry larger than the
        // page size gets a page of its own, so the loop always advances.
        while (first < entries.size() &&
               (contents.empty() || bytes + entries[first].content().size() <= options.pageBytes)) {
            contents.emplace_back(entries[first].content(), entries[first].key.size());
            bytes += contents.back().first.size();
            page.fullSize += 5 + contents.back().first.size();
            ++first;
        }
        page.count = contents.size();
        page.expanded = frame(contents, options.sharePrefixes);
        page.stored = storedBody({}, page.expanded, options.compress);
        level.push_back(pages.size());
        pages.push_back(std::move(page));
    }
    // Interior levels above them, up to a single root.
    for (std::uint8_t height = 1; level.size() > 1; ++height) {
        std::vector<std::size_t> above;
        for (std::size_t first = 0; first < level.size(); first += options.fanout) {
            Page page;
            page.level = height;
            std::vector<std::pair<std::string, std::size_t>> separators;
            // Zeros hold the place of the child references until the offsets of all pages are
            // known.
            std::string references(4 * std::min(options.fanout, level.size() - first), '\0');
            for (std::size_t i = first; i < std::min(first + options.fanout, level.size()); ++i) {
                page.children.push_back(level[i]);
                // The leftmost child of a level gets an empty separator, below which no key can
                // sort.
                const std::string separator = i == 0 ? std::string() : pages[level[i]].firstKey;
                separators.emplace_back(separator, separator.size());
                page.fullSize += 4 + 5 + separator.size();
            }
            page.firstKey = pages[level[first]].firstKey;
            page.count = page.children.size();
            const std::string keys = frame(separators, options.sharePrefixes);
            page.expanded = references + keys;
            page.stored = storedBody(references, keys, options.compress);
            above.push_back(pages.size());
            pages.push_back(std::move(page));
        }
        level = std::move(above);
    }
    const std::size_t root = level.front();

    std::size_t offset = HeaderBytes;
    for (auto& page : pages) {
        page.offset = offset;
        // A stored body of 300 bytes needs 313 with its header and so takes two units, 0x200
        // bytes.
        offset += (PageHeaderBytes + page.stored.size() + PageUnit - 1) / PageUnit * PageUnit;
    }
    std::string file(HeaderBytes, '\0');
    for (const auto& page : pages) {
        std::string image;
        putLe(image, page.offset, 4);
        putLe(image, PageHeaderBytes + page.stored.size(), 2);
        putLe(image, PageHeaderBytes + page.expanded.size(), 2);
        putLe(image, PageHeaderBytes + page.fullSize, 2);
        putLe(image, page.count, 2);
        image.push_back(static_cast<char>(page.level));
        std::string body = page.stored;
        for (std::size_t i = 0; i < page.children.size(); ++i) {
            // The body is a copy of the stored page, whose references stand uncompressed in front.
            // A child at 0x400 gets reference 2.
            setLe(body, 4 * i, (pages[page.children[i]].offset - HeaderBytes) / PageUnit, 4);
        }
        image += body;
        image.resize((image.size() + PageUnit - 1) / PageUnit * PageUnit, PagePadding);
        file += image;
    }
    const std::size_t endReference = (file.size() - HeaderBytes) / PageUnit;
    setLe(file, 0x04, HeaderBytes, 2);
    setLe(file, 0x06, file.size(), 4);
    setLe(file, 0x0A, file.size(), 4);
    file.replace(0x0E, 4, "tOpS");
    std::string counter;
    putBe(counter, lastRecord, 4);
    file.replace(0x14, 4, counter);
    setLe(file, 0x18, 1, 4);
    setLe(file, 0x1C, (pages[root].offset - HeaderBytes) / PageUnit, 4);
    // Two lists of 60 start and end references fill the header from 0x20 to 0x200. The first pair
    // spans all pages; the others start and end at the end of the file and are empty.
    for (std::size_t pair = 0; pair < 60; ++pair) {
        setLe(file, 0x20 + 4 * pair, pair == 0 ? 0 : endReference, 4);
        setLe(file, 0x110 + 4 * pair, endReference, 4);
    }
    if (!options.owner.empty()) {
        const tps::OwnerKey key(options.owner);
        // Covers the header too, so nothing may be changed in the file after this.
        for (std::size_t at = 0; at < file.size(); at += tps::OwnerKey::BlockSize) {
            key.encrypt(reinterpret_cast<std::uint8_t*>(file.data() + at));
        }
    }
    return {file.begin(), file.end()};
}

void TpsWriter::write(const std::filesystem::path& path, const TpsWriteOptions& options) const {
    // The bytes are complete before the file is opened, so an exception while building leaves an
    // existing file untouched.
    const auto bytes = build(options);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace qv::test
