#pragma once

#include "cli/Arguments.h"
#include "cli/CliContext.h"

namespace qv::cli {

// qv import FILE [--kind html|csv|text] [--method guess|selected] [--category C]
int runImport(CliContext& context, const Arguments& arguments);

} // namespace qv::cli
