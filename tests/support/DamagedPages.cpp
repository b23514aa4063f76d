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

// A key entry ends with the key's text and then the record number, one byte for numbers up to 127.
void renumberKeyEntry(const std::filesystem::path& file, const std::string& name, const std::string& keyText,
                      int rowId) {
    const auto offset = firstPageOffset(file, name);
    std::fstream page(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes(PageSize, '\0');
    page.seekg(offset);
    page.read(bytes.data(), PageSize);
    const auto at = bytes.rfind(keyText);
    if (at == std::string::npos || at + keyText.size() >= bytes.size() ||
        static_cast<unsigned char>(bytes[at + keyText.size()]) >= 0x80) {
        throw std::runtime_error("no entry for " + keyText + " in " + name);
    }
    page.seekp(offset + static_cast<std::streamoff>(at + keyText.size()));
    page.put(static_cast<char>(rowId));
}

} // namespace qv::test
