#include "cli/Check.h"
#include "cli/Subcommands.h"

#include "linkcheck/LinkTestSettings.h"
#include "linkcheck/ValidateAllLinks.h"
#include "shell/ConfigPaths.h"
#include "shell/IniFile.h"
#include "store/Configuration.h"
#include "store/Table.h"

#include <charconv>

namespace qv::cli {
namespace {

std::optional<int> positiveNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// The limits of section "LinkTest" of QUORVA.INI, with the number of tests at once from --jobs;
// values that are not numbers are named on standard error.
linkcheck::ValidationOptions engineOptions(CliContext& context, int jobs) {
    std::vector<std::string> unreadable;
    auto options = linkcheck::linkTestSettings(shell::IniFile(shell::quorvaIniPath()), &unreadable);
    if (const auto message = linkcheck::unreadableSettingsMessage(unreadable)) {
        context.err << message->caption << ": " << message->text << '\n';
    }
    if (jobs > 0) {
        options.maxParallel = static_cast<std::size_t>(jobs);
    }
    return options;
}

int validateAll(CliContext& context, int jobs) {
    store::TableUse use(context.session.configuration());
    store::Configuration configuration(context.session, shell::IniFile(shell::winIniPath()));
    linkcheck::ValidateAllOptions options;
    options.includeSecure = configuration.readNumber("TestSecureLinks", 0) != 0;
    options.engine = engineOptions(context, jobs);
    linkcheck::ValidateAllLinks run(context.session, context.clock, options);
    const auto outcome = run.run();
    context.out << outcome.written << " of " << outcome.selected << " location(s) tested.\n";
    return outcome.writeFailed || outcome.cancelled ? ExitFailure : ExitSuccess;
}

} // namespace

int runCheckCommand(CliContext& context, const Arguments& arguments) {
    int jobs = 0;
    if (const auto text = arguments.option("jobs")) {
        const auto value = positiveNumber(*text);
        if (!value) {
            return usageError(context, "--jobs takes a positive whole number");
        }
        jobs = *value;
    }
    if (arguments.flag("all")) {
        if (!arguments.positional().empty()) {
            return usageError(context, "check --all takes no locations");
        }
        return validateAll(context, jobs);
    }
    if (arguments.positional().empty()) {
        return usageError(context, "check [LOCATION...] [--all] [--jobs N]");
    }
    return runCheck(arguments.positional(), engineOptions(context, jobs), context.out);
}

} // namespace qv::cli
