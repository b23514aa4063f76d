#pragma once

#include "cli/Arguments.h"
#include "cli/CliContext.h"

namespace qv::cli {

// Exit statuses of every subcommand.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

int runAdd(CliContext& context, const Arguments& arguments);
int runList(CliContext& context, const Arguments& arguments);
int runDuplicates(CliContext& context, const Arguments& arguments);
int runCategory(CliContext& context, const Arguments& arguments);
int runFragment(CliContext& context, const Arguments& arguments);
int runConfig(CliContext& context, const Arguments& arguments);
int runCheckCommand(CliContext& context, const Arguments& arguments);
int runReport(CliContext& context, const Arguments& arguments);
int runTps(CliContext& context, const Arguments& arguments);
int runImportOld(CliContext& context, const Arguments& arguments);
int runMigrate(CliContext& context, const Arguments& arguments);
int runImportFavorites(CliContext& context, const Arguments& arguments);

int runCheckStore(CliContext& context, const Arguments& arguments);

// After standard output failed: a reader that went away (a pipe closed early, as by head) ends the
// command quietly with success; any other failure is reported and fails it.
int outputFailed(CliContext& context, const char* command);

// Reports a usage error on standard error and returns ExitUsage.
int usageError(CliContext& context, const std::string& text);

// What the help of a command that takes a secret says about where it may come from.
inline constexpr const char* SecretsHelp =
    "A password given on the command line is visible to every user of the machine (ps,\n"
    "/proc/PID/cmdline). The -stdin form reads it from the first line of standard input, and\n"
    "the option without a value asks for it on the terminal without showing what is typed.";

} // namespace qv::cli
