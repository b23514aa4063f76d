#pragma once

#include "cli/Arguments.h"
#include "cli/CliContext.h"
#include "cli/SecretInput.h"

#include <optional>

namespace qv::cli {

// The start-up password from where qv takes it: QUORVANE_PASSWORD (seen by every process of the
// user), the next line of standard input with --password-stdin, else asked on the terminal.
SecretInput startupPasswordInput(CliContext& context, const Arguments& arguments);

// When the data file is under a start-up password, unlocks the store with it before the command
// runs. Nothing when that went well or was not needed; else the exit status to end with, said why.
std::optional<int> unlockStore(CliContext& context, const Arguments& arguments);

} // namespace qv::cli
