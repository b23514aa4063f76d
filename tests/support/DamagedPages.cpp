#include "support/DamagedPages.h"

#include <sqlite3.h>

#include <fstream>
#include <stdexcept>

namespace qv::test {
namespace {

constexpr std::streamoff PageSize = 4096;

std::streamoff firstPageOffset(const std::filesystem::path& file, const std::string& name) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    const auto page = found ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!found) {
        throw std::runtime_error("no table or key " + name + " in " + file.string());
    }
    return (page - 1) * PageSize;
}

void overwritePageAt(const std::filesystem::path& file, std::streamoff offset) {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(offset);
    const std::string garbage(PageSize, '\x55');
    out.write(garbage.data(), PageSize);
}

unsigned bigEndian(const std::string& bytes, std::size_t at, int width) {
    unsigned value = 0;
    for (int i = 0; i < width; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

} // namespace

void overwriteFirstPage(const std::filesystem::path& file, const std::string& name) {
    overwritePageAt(file, firstPageOffset(file, name));
}

// The first page of a table of more than one page lists the pages below it: a header of 12 bytes
// (kind 5, the number of entries at 3), then two bytes per entry giving where the entry starts,
// and each entry starts with the number of its page.
void overwriteMiddlePageOfRecords(const std::filesystem::path& file, const std::string& name) {
    const auto offset = firstPageOffset(file, name);
    std::string root(PageSize, '\0');
    {
        std::ifstream in(file, std::ios::binary);
        in.seekg(offset);
        in.read(root.data(), PageSize);
    }
    if (root[0] != '\x05') {
        throw std::runtime_error("the table " + name + " has only one page");
    }
    const auto entries = bigEndian(root, 3, 2);
    const auto entry = bigEndian(root, 12 + 2 * (entries / 2), 2);
    const auto page = bigEndian(root, entry, 4);
    overwritePageAt(file, (static_cast<std::streamoff>(page) - 1) * PageSize);
}

// An entry of a key of one text column is a record of two values: its header (3, the text's type, the
// number's type: 1 to 4 for a number of that many bytes), the key's text and the record number.
// Entries are on the key's pages of either kind (2 above others, 10 at the bottom).
void renumberKeyEntry(const std::filesystem::path& file, const std::string& name, const std::string& keyText,
                      std::int64_t rowId) {
    const std::string header{'\x03', static_cast<char>(13 + 2 * keyText.size())};
    std::fstream data(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto pages = static_cast<std::streamoff>(std::filesystem::file_size(file)) / PageSize;
    std::string bytes(PageSize, '\0');
    for (std::streamoff page = 1; page < pages; ++page) {
        data.seekg(page * PageSize);
        data.read(bytes.data(), PageSize);
        if (bytes[0] != '\x02' && bytes[0] != '\x0a') {
            continue;
        }
        for (auto at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 1)) {
            const int width = static_cast<unsigned char>(bytes[at + 2]);
            const auto number = at + 3 + keyText.size();
            if (width < 1 || width > 4 || bytes.compare(at + 3, keyText.size(), keyText) != 0 ||
                number + width > bytes.size() || rowId >= (std::int64_t{1} << (8 * width - 1))) {
                continue;
            }
            data.seekp(page * PageSize + static_cast<std::streamoff>(number));
            for (int i = width - 1; i >= 0; --i) {
                data.put(static_cast<char>(rowId >> (8 * i)));
            }
            return;
        }
    }
    throw std::runtime_error("no entry for " + keyText + " in " + name);
}

bool damageOnePageSo(const std::filesystem::path& file, const std::function<bool()>& wanted) {
    constexpr std::int64_t PageSize = 4096;
    const auto pages = static_cast<std::int64_t>(std::filesystem::file_size(file)) / PageSize;
    for (std::int64_t page = 10; page < pages; ++page) {
        const auto offset = static_cast<std::streamoff>(page * PageSize + 2000);
        std::string kept(8, '\0');
        {
            std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
            bytes.seekg(offset);
            bytes.read(kept.data(), 8);
            bytes.seekp(offset);
            bytes.write("\x5A\x5A\x5A\x5A\x5A\x5A\x5A\x5A", 8);
        }
        if (wanted()) {
            return true;
        }
        std::fstream undo(file, std::ios::in | std::ios::out | std::ios::binary);
        undo.seekp(offset);
        undo.write(kept.data(), 8);
    }
    return false;
}

} // namespace qv::test
