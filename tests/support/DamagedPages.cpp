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

} // namespace

void overwriteFirstPage(const std::filesystem::path& file, const std::string& name) {
    const auto offset = firstPageOffset(file, name);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(offset);
    const std::string garbage(PageSize, '\x55');
    out.write(garbage.data(), PageSize);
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
