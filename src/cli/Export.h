#pragma once

#include "cli/Arguments.h"
#include "cli/CliContext.h"

namespace qv::cli {

// qv export FILE --type "HTML - Table"|"HTML - Simple"|"HTML - Frame"|"ASCII"|"Comma-Delimited"
//           [--categories all|selected] [--category C] [--site-info] [--rating] [--order
//           location|description]
// The flags are "site-info" and "rating"; the options "type", "categories", "category" and "order".
int runExport(CliContext& context, const Arguments& arguments);

} // namespace qv::cli
