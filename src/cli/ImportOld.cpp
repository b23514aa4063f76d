#include "cli/Subcommands.h"
#include "import/OlderLocationsImport.h"

namespace qv::cli {

// The old-database import without its window: what the window asks about is counted and printed.
int runImportOld(CliContext& context, const Arguments& arguments) {
    if (arguments.positional().size() != 1) {
        return usageError(context, "import-old FILE");
    }
    import::OlderImportHooks hooks;
    hooks.reportEach = false;
    const auto outcome =
        import::OlderLocationsImport(context.session, arguments.positional()[0], hooks).run();
    context.out << import::OlderLocationsImport::summary(outcome) << '\n';
    return outcome.status == import::OlderImportOutcome::Status::Failed ? ExitFailure : ExitSuccess;
}

} // namespace qv::cli
