#pragma once

#include "shell/ErrorManager.h"
#include "store/Table.h"

namespace qv::gui {

// A change that would give a record the unique key of another one is refused as a failed update
// ("Record was not updated"), not as a duplicate insert. True when it was refused.
template <class R> bool refuseDuplicateChange(store::Table<R>& table, int key, const R& record) {
    R other;
    if (table.fetch(key, record, other) != store::StoreResult::Ok ||
        other.identity.rowId == record.identity.rowId) {
        return false;
    }
    table.session().errors().raise(
        shell::msg::RecordNotUpdated,
        {.file = table.messageName(), .errorText = "Creates Duplicate Key", .errorCode = 40});
    return true;
}

} // namespace qv::gui
