#pragma once

#include "cli/Arguments.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace qv::cli {

// A secret that qv reads instead of taking it from its command line, where every user of the
// machine can see it (ps, /proc/PID/cmdline), or the reason it could not be had.
struct SecretInput {
    std::optional<std::string> secret;
    std::string error;
    bool badUsage = false; // the command line asked for it in two ways at once
};

// The first line of `in` (standard input), without its line ending. An empty line is an empty
// secret; no line at all is an error.
SecretInput readSecretLine(std::istream& in);

// Asks on the controlling terminal with `prompt`, without showing what is typed, and reads one
// line. An error when the process has no terminal (a script, a service).
SecretInput askSecretOnTerminal(const std::string& prompt);

// The same, asked twice, for a new secret: an error when the two answers differ.
SecretInput askNewSecretOnTerminal(const std::string& prompt, const std::string& repeatPrompt);

// The secret of option --NAME of a command, from wherever the command line says: its value
// ("--owner P"), standard input ("--owner-stdin"), or the terminal when the option is given
// without a value ("--owner" at the end or before another option). No secret and no error when
// the option is not given at all; bad usage when two forms are given.
SecretInput secretOption(const Arguments& arguments, const std::string& name, const std::string& prompt,
                         std::istream& in);

// When the secret could not be had: says why on `err` ("qv COMMAND: no PASSWORD: ...") and gives
// the exit status to end with. Nothing when it was had or not asked for.
std::optional<int> secretFailure(std::ostream& err, const std::string& command, const std::string& what,
                                 const SecretInput& input);

} // namespace qv::cli
