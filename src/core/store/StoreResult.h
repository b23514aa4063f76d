#pragma once

namespace qv::store {

// How a store operation ended. Messages that belong to the outcome have already been shown.
enum class [[nodiscard]] StoreResult {
    Ok,
    NotFound,         // no record with that key, or the end of the table
    Duplicate,        // the record would duplicate a unique key
    Refused,          // a field check failed (category not found)
    ChangedElsewhere, // the record was changed or removed by someone else since it was read
    Error             // the store failed; the message has been shown
};

inline bool succeeded(StoreResult result) { return result == StoreResult::Ok; }

} // namespace qv::store
