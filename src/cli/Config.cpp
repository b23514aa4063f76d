#include "cli/SecretInput.h"
#include "cli/StartupPassword.h"
#include "cli/Subcommands.h"

#include "shell/ConfigPaths.h"
#include "shell/PasswordHash.h"
#include "shell/Text.h"
#include "store/Configuration.h"
#include "store/Rekey.h"
#include "store/StoreKey.h"
#include "store/Table.h"

#include <chrono>

namespace qv::cli {

namespace {

constexpr const char* Usage =
    "config get NAME | set NAME VALUE | set Password [VALUE | --password-stdin] | clear NAME";
// How long a change of the data file's key waits for other programs to close the file.
constexpr auto WaitForOthers = std::chrono::seconds(10);

bool keysTheFile(const std::string& name) {
    return shell::equalsIgnoringCase(name, "Password") || shell::equalsIgnoringCase(name, "Secure");
}

// Writes the entry in a session of its own, which lets go of the data file before it is keyed anew;
// gives the options as they are then.
std::optional<store::Options> writeOption(CliContext& context, const std::string& name, std::string value) {
    // The start-up password is only ever kept as its hash.
    if (shell::equalsIgnoringCase(name, "Password") && !shell::trimRight(value).empty()) {
        const auto hash = shell::hashPassword(value);
        if (!hash) {
            context.err << "qv: no random source for the password hash\n";
            return std::nullopt;
        }
        value = *hash;
    }
    store::Session session(context.store);
    const shell::IniFile winIni(shell::winIniPath());
    {
        store::TableUse use(session.configuration());
        store::Configuration configuration(session, winIni);
        configuration.write(name, value);
    }
    if (context.presenter.shownCount() != 0) {
        return std::nullopt;
    }
    return store::loadOptions(session, winIni);
}

// Puts the data file under the key the options now ask for. `password` is the start-up password
// just set, if it was; one the file is to be put under otherwise is asked for.
int keyAsOptionsSay(CliContext& context, const Arguments& arguments, const store::Options& options,
                    std::optional<std::string> password) {
    const auto file = context.store.dataFile().filename().string();
    if (!password && store::startupPasswordWanted(options) &&
        store::keyKindOf(context.store.dataFile()) == store::KeyKind::Owner) {
        const auto entered = startupPasswordInput(context, arguments);
        if (const auto failed = secretFailure(context.err, "config", "start-up password", entered)) {
            return *failed;
        }
        password = entered.secret;
    }
    const auto waitUntil = std::chrono::steady_clock::now() + WaitForOthers;
    bool told = false;
    store::RekeyHooks hooks;
    hooks.keepWaiting = [&] {
        if (!told) {
            context.err << "qv config: waiting for the other programs using " << file << " to close it\n";
            told = true;
        }
        return std::chrono::steady_clock::now() < waitUntil;
    };
    const auto outcome = store::keyDataFileAsOptionsSay(context.store, options, password, hooks);
    if (outcome.status == store::RekeyOutcome::Status::Rekeyed ||
        outcome.status == store::RekeyOutcome::Status::Unchanged) {
        return ExitSuccess;
    }
    context.err << "qv config: " << outcome.error << "; " << file
                << " keeps its key until the change can be made (the next \"qv config\" of Secure or "
                   "Password, or the next start of the desktop program)\n";
    return ExitFailure;
}

int setOption(CliContext& context, const Arguments& arguments, const std::string& name, std::string value) {
    const bool password = shell::equalsIgnoringCase(name, "Password") && !shell::trimRight(value).empty();
    std::optional<std::string> plain = password ? std::optional<std::string>(value) : std::nullopt;
    const auto options = writeOption(context, name, std::move(value));
    if (!options) {
        return ExitFailure;
    }
    if (!keysTheFile(name)) {
        return ExitSuccess;
    }
    if (password && options->secure == 0) {
        context.err << "qv config: the start-up password is asked for, and keys "
                    << context.store.dataFile().filename().string()
                    << ", once Secure is 1 (qv config set Secure 1)\n";
    }
    return keyAsOptionsSay(context, arguments, *options, std::move(plain));
}

} // namespace

int runConfig(CliContext& context, const Arguments& arguments) {
    const auto& words = arguments.positional();
    if (words.size() == 2 && words[0] == "get") {
        store::TableUse use(context.session.configuration());
        store::Configuration configuration(context.session, shell::IniFile(shell::winIniPath()));
        // Reading asks for no default, so that a get adds no record of its own.
        const std::string value = configuration.read(words[1], "");
        context.out << (shell::trimRight(value).empty() ? store::optionDefault(words[1]) : value) << '\n';
        return ExitSuccess;
    }
    if (words.size() == 2 && words[0] == "set" && shell::equalsIgnoringCase(words[1], "Password")) {
        const auto entered = arguments.flag("password-stdin")
                                 ? readSecretLine(context.in)
                                 : askNewSecretOnTerminal("New start-up password: ", "The same again: ");
        if (const auto failed = secretFailure(context.err, "config", "password", entered)) {
            return *failed;
        }
        return setOption(context, arguments, words[1], *entered.secret);
    }
    if (words.size() == 3 && words[0] == "set") {
        return setOption(context, arguments, words[1], words[2]);
    }
    if (words.size() == 2 && words[0] == "clear") {
        return setOption(context, arguments, words[1], "");
    }
    return usageError(context, Usage);
}

} // namespace qv::cli
