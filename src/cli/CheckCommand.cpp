/*
 * Runs "qv check", either on the locations given as words or, with --all, on the stored ones.
 * runCheckCommand settles the options first and refuses those that do not go together, then hands
 * the work to runCheck or validateAll. Both take their limits from engineOptions, where --jobs
 * overrides the number of tests at once. With --all, new addresses are applied only after a run
 * that was not cancelled and could write its results.
 */
#include "cli/Check.h"
#include "cli/Subcommands.h"

#include "linkcheck/LinkTestSettings.h"
#include "linkcheck/MovedLocations.h"
#include "linkcheck/ValidateAllLinks.h"
#include "shell/ConfigPaths.h"
#include "shell/IniFile.h"
#include "store/Configuration.h"
#include "store/Table.h"

#include <charconv>

namespace qv::cli {
namespace {

// The whole text has to be a number that fits an int and is above zero: "8" gives 8, while "8x"
// stops before the end, "" and "+8" hold no number for from_chars, "99999999999" is out of range,
// and "0" is refused.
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
    // 0 stands for no --jobs, so the value from the settings stays.
    if (jobs > 0) {
        options.maxParallel = static_cast<std::size_t>(jobs);
    }
    return options;
}

struct CheckChoices {
    int jobs = 0;
    bool applyMoves = false;
    bool verbose = false;
};

// Verbose, each verdict as it comes: the result, the location, and what happened on the way.
void printVerdict(std::ostream& out, const linkcheck::LinkJob& job, const linkcheck::LinkVerdict& verdict) {
    out << linkcheck::resultNumber(verdict.result) << '\t' << oneLine(job.location) << '\t'
        << oneLine(verdict.movedTo) << '\n'
        << verboseLines(verdict);
    // Flushed per verdict, so that a reader on a pipe sees each result while other tests still
    // run.
    out.flush();
}

int applyMoves(CliContext& context, const std::vector<std::int64_t>& moved) {
    const auto applied = linkcheck::applyMoves(context.session, moved);
    if (applied.failed) {
        return ExitFailure;
    }
    context.out << linkcheck::movesText(applied) << '\n';
    return ExitSuccess;
}

int validateAll(CliContext& context, const CheckChoices& choices) {
    store::TableUse use(context.session.configuration());
    store::Configuration configuration(context.session, shell::IniFile(shell::winIniPath()));
    linkcheck::ValidateAllOptions options;
    options.includeSecure = configuration.readNumber("TestSecureLinks", 0) != 0;
    options.engine = engineOptions(context, choices.jobs);
    linkcheck::ValidateAllLinks run(context.session, context.clock, options);
    // Stays an empty function unless verbose; run is called with it either way.
    linkcheck::ValidationRun::VerdictCallback onVerdict;
    if (choices.verbose) {
        onVerdict = [&context](const linkcheck::LinkJob& job, const linkcheck::LinkVerdict& verdict) {
            printVerdict(context.out, job, verdict);
        };
    }
    const auto outcome = run.run({}, onVerdict);
    context.out << outcome.written << " of " << outcome.selected << " location(s) tested.\n";
    if (outcome.asked > 0) {
        context.out << outcome.asked << " location(s) " << linkcheck::AskedToWait << ".\n";
    }
    if (outcome.secureLeftOut > 0) {
        context.out << outcome.secureLeftOut
                    << " https:// location(s) left out; qv config set TestSecureLinks 1 has them tested.\n";
    }
    // The counts above are printed for a broken run as well, but no moves are applied after one.
    if (outcome.writeFailed || outcome.cancelled) {
        return ExitFailure;
    }
    return choices.applyMoves ? applyMoves(context, outcome.movedIds) : ExitSuccess;
}

} // namespace

int runCheckCommand(CliContext& context, const Arguments& arguments) {
    CheckChoices choices{.applyMoves = arguments.flag("apply-moves"), .verbose = arguments.flag("v")};
    if (const auto text = arguments.option("jobs")) {
        const auto value = positiveNumber(*text);
        if (!value) {
            return usageError(context, "--jobs takes a positive whole number");
        }
        choices.jobs = *value;
    }
    // --all is settled first, so the --apply-moves check below sees only runs without it.
    if (arguments.flag("all")) {
        if (!arguments.positional().empty()) {
            return usageError(context, "check --all takes no locations");
        }
        return validateAll(context, choices);
    }
    if (choices.applyMoves) {
        return usageError(context, "--apply-moves works with --all");
    }
    if (arguments.positional().empty()) {
        return usageError(context, "check [LOCATION...] [--all] [--jobs N] [--apply-moves] [-v]");
    }
    return runCheck(arguments.positional(), engineOptions(context, choices.jobs), context.out,
                    choices.verbose);
}

} // namespace qv::cli
