#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::store {

// A value bound to a statement parameter.
using SqlValue = std::variant<std::int64_t, std::string>;

// One prepared statement. Steps return SQLITE_ROW, SQLITE_DONE or an error code.
class Statement final {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return m_statement != nullptr; }
    int prepareCode() const { return m_prepareCode; }

    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view text);
    void bind(int index, const std::string& text) { bind(index, std::string_view(text)); }
    void bind(int index, const char* text) { bind(index, std::string_view(text)); }
    void bind(int index, const SqlValue& value);
    // Binds text without copying it: it must stay unchanged until the statement is reset.
    void bindStatic(int index, std::string_view text);
    // Binds bytes as a blob without copying them, like bindStatic.
    void bindBlob(int index, std::string_view bytes);
    void bindAll(const std::vector<SqlValue>& values, int firstIndex = 1);
    // Binds the value in `column` of the row `source` stands on.
    void bindColumn(int index, const Statement& source, int column);
    int columnCount() const;
    int step();
    void reset();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::string_view textView(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_prepareCode = SQLITE_OK;
};

// The store library and the SQLite inside it, e.g. "SQLCipher 4.5.5 community, SQLite 3.42.0".
std::string storeLibraryVersion();

// The connection's last error as text, e.g. "UNIQUE constraint failed: Locations.Location_key".
std::string errorMessage(sqlite3* db);

// Runs SQL without results; returns the SQLite result code.
int execute(sqlite3* db, std::string_view sql);

// The first `size` bytes of a file (fewer when it is shorter), read through SQLite's own file layer;
// nothing when it cannot be read. Any look at a data file goes this way: SQLite keeps its descriptor
// open while a connection of this process holds locks on the file, whereas closing any other
// descriptor of it would drop those locks, and a second program would take the file for unused.
std::optional<std::string> readFileStart(const std::string& path, std::size_t size);

} // namespace qv::store
