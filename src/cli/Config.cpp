#include "cli/Subcommands.h"

#include "shell/ConfigPaths.h"
#include "shell/PasswordHash.h"
#include "shell/Text.h"
#include "store/Configuration.h"
#include "store/Table.h"

namespace qv::cli {

int runConfig(CliContext& context, const Arguments& arguments) {
    const auto& words = arguments.positional();
    store::TableUse use(context.session.configuration());
    store::Configuration configuration(context.session, shell::IniFile(shell::winIniPath()));
    if (words.size() == 2 && words[0] == "get") {
        // Reading asks for no default, so that a get adds no record of its own.
        const std::string value = configuration.read(words[1], "");
        context.out << (shell::trimRight(value).empty() ? store::optionDefault(words[1]) : value) << '\n';
        return ExitSuccess;
    }
    if (words.size() == 3 && words[0] == "set") {
        std::string value = words[2];
        // The start-up password is only ever kept as its hash.
        if (shell::equalsIgnoringCase(words[1], "Password") && !shell::trimRight(value).empty()) {
            const auto hash = shell::hashPassword(value);
            if (!hash) {
                context.err << "qv: no random source for the password hash\n";
                return ExitFailure;
            }
            value = *hash;
        }
        configuration.write(words[1], value);
        return context.presenter.shownCount() == 0 ? ExitSuccess : ExitFailure;
    }
    return usageError(context, "qv config get NAME | set NAME VALUE");
}

} // namespace qv::cli
