/*
 * Hands the arguments to runCommandLine and returns its result as the exit code.
 */
#include "cli/CommandLine.h"

int main(int argc, char** argv) { return qv::cli::runCommandLine(argc, argv); }
