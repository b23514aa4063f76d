#include "cli/SecretInput.h"
#include "cli/Subcommands.h"

#include "shell/ConfigPaths.h"
#include "shell/PasswordHash.h"
#include "shell/Text.h"
#include "store/Configuration.h"
#include "store/Table.h"

namespace qv::cli {

namespace {

constexpr const char* Usage = "config get NAME | set NAME VALUE | set Password [VALUE | --password-stdin]";

int setOption(CliContext& context, store::Configuration& configuration, const std::string& name,
              std::string value) {
    // The start-up password is only ever kept as its hash.
    if (shell::equalsIgnoringCase(name, "Password") && !shell::trimRight(value).empty()) {
        const auto hash = shell::hashPassword(value);
        if (!hash) {
            context.err << "qv: no random source for the password hash\n";
            return ExitFailure;
        }
        value = *hash;
    }
    configuration.write(name, value);
    return context.presenter.shownCount() == 0 ? ExitSuccess : ExitFailure;
}

} // namespace

int runConfig(CliContext& context, const Arguments& arguments) {
    const auto& words = arguments.positional();
    store::TableUse use(context.session.configuration());
    store::Configuration configuration(context.session, shell::IniFile(shell::winIniPath()));
    const bool password =
        words.size() == 2 && words[0] == "set" && shell::equalsIgnoringCase(words[1], "Password");
    if (arguments.flag("password-stdin") && !password) {
        return usageError(context, Usage);
    }
    if (words.size() == 2 && words[0] == "get") {
        // Reading asks for no default, so that a get adds no record of its own.
        const std::string value = configuration.read(words[1], "");
        context.out << (shell::trimRight(value).empty() ? store::optionDefault(words[1]) : value) << '\n';
        return ExitSuccess;
    }
    if (password) {
        const auto entered = arguments.flag("password-stdin")
                                 ? readSecretLine(context.in)
                                 : askNewSecretOnTerminal("New start-up password: ", "The same again: ");
        if (const auto failed = secretFailure(context.err, "config", "password", entered)) {
            return *failed;
        }
        return setOption(context, configuration, words[1], *entered.secret);
    }
    if (words.size() == 3 && words[0] == "set") {
        return setOption(context, configuration, words[1], words[2]);
    }
    return usageError(context, Usage);
}

} // namespace qv::cli
