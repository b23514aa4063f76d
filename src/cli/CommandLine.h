#pragma once

namespace qv::cli {

// Runs the command line of qv; returns the exit status (0 success, 1 reported failure, 2 bad usage).
int runCommandLine(int argc, char** argv);

} // namespace qv::cli
