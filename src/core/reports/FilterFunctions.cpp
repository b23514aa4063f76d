#include "reports/FilterFunctions.h"

#include "shell/Text.h"

#include <sqlite3.h>

#include <new>
#include <string>

namespace qv::reports {
namespace {

void foldFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its length, because sqlite3_value_text() may convert the value to
    // UTF-8 and so change the byte count. A null pointer for a value that is not NULL means memory
    // ran out.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    if (text == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const auto length = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    try {
        const auto folded = shell::foldCase(std::string_view(text, length));
        // SQLITE_TRANSIENT makes SQLite copy the text, which dies with this block.
        sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
    } catch (const std::bad_alloc&) { // nothing may unwind into SQLite
        sqlite3_result_error_nomem(context);
    }
}

} // namespace

int registerFilterFunctions(sqlite3* db) {
    // The 1 fixes the argument count, so foldFunction() can read arguments[0] unchecked.
    return sqlite3_create_function_v2(db, "qv_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      foldFunction, nullptr, nullptr, nullptr);
}

} // namespace qv::reports
