#pragma once

#include "store/OpenReporter.h"

namespace qv::store {

class TableBase;

// The report wizard's way of opening a table: through the same physical open, but a missing file is
// created only by the create flag, a damaged key is rebuilt only when the user agrees, and every
// failure shows the routine's own message and ends the program with its exit text.
// True when the table is open; the caller closes it.
bool openForReport(TableBase& table, ReportOpenFlags flags = {});

} // namespace qv::store
