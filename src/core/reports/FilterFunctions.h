#pragma once

struct sqlite3;

namespace qv::reports {

// Registers the SQL functions that compiled filters call on a connection: qv_fold(text), the text
// folded for comparison without regard to letter case, as the stored keys are. Returns the SQLite
// result code.
[[nodiscard]] int registerFilterFunctions(sqlite3* db);

} // namespace qv::reports
