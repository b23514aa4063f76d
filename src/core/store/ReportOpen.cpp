/*
 * Lends the session a reporter that lives on this function's stack, and takes it back before
 * returning so that no pointer to it remains.
 */
#include "store/ReportOpen.h"

#include "store/Table.h"

namespace qv::store {

bool openForReport(TableBase& table, ReportOpenFlags flags) {
    auto& session = table.session();
    ReportOpenReporter reporter(session.errors(), flags);
    session.setOpenReporter(&reporter);
    table.open();
    const bool opened = table.ensureOpen();
    session.setOpenReporter(nullptr);
    if (!opened) {
        table.close();
    }
    return opened;
}

} // namespace qv::store
