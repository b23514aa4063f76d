#include "cli/StartupPassword.h"

#include "cli/Subcommands.h"

#include <cstdlib>

namespace qv::cli {

SecretInput startupPasswordInput(CliContext& context, const Arguments& arguments) {
    if (const char* given = std::getenv("QUORVANE_PASSWORD"); given != nullptr) {
        return {std::string(given), {}};
    }
    if (arguments.flag("password-stdin")) {
        return readSecretLine(context.in);
    }
    return askSecretOnTerminal("Start-up password: ");
}

std::optional<int> unlockStore(CliContext& context, const Arguments& arguments) {
    if (!context.store.needsStartupPassword()) {
        return std::nullopt;
    }
    const auto password = startupPasswordInput(context, arguments);
    if (!password.secret) {
        context.err << "qv: " << context.store.dataFile().filename().string()
                    << " is protected by a start-up password: give it on the terminal, with "
                       "--password-stdin or in QUORVANE_PASSWORD ("
                    << password.error << ")\n";
        return ExitFailure;
    }
    if (!context.store.unlock(*password.secret)) {
        context.err << "qv: wrong start-up password\n";
        return ExitFailure;
    }
    return std::nullopt;
}

} // namespace qv::cli
