#pragma once

#include "cli/Arguments.h"
#include "cli/CliContext.h"

namespace qv::cli {

// The usage line of "qv export" and what "qv export --help" says below it.
extern const char* const ExportUsage;
extern const char* const ExportDetails;

// qv export FILE: the flags are "site-info" and "rating"; the options "type", "categories",
// "category" and "order".
int runExport(CliContext& context, const Arguments& arguments);

} // namespace qv::cli
