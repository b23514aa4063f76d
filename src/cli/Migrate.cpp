#include "cli/Subcommands.h"
#include "store/OlderDataFolder.h"

namespace qv::cli {

// Copies the data files of an older version in the data folder into the new format, without
// the desktop program's question. The old URLDATA.TPS opens with the store's owner password unless
// --owner names the one the older installation used.
int runMigrate(CliContext& context, const Arguments& arguments) {
    if (!arguments.positional().empty()) {
        return usageError(context, "migrate [--owner PASSWORD]");
    }
    store::OlderDataFolder folder(context.errors, context.store.directory(), context.store.ownerPassword());
    const auto outcome = folder.copy(arguments.option("owner", context.store.ownerPassword()));
    switch (outcome.status) {
    case store::MigrationOutcome::Status::Copied:
        context.out << store::OlderDataFolder::countText(outcome);
        for (const auto& kept : outcome.keptAs) {
            context.out << "kept " << kept << '\n';
        }
        return ExitSuccess;
    case store::MigrationOutcome::Status::NothingToCopy:
        context.out << "No data files of an older version in this folder.\n";
        return ExitSuccess;
    case store::MigrationOutcome::Status::WrongOwner:
        context.err << "qv migrate: " << outcome.error
                    << "\nqv migrate: name the owner password of the older installation with --owner\n";
        return ExitFailure;
    case store::MigrationOutcome::Status::Failed:
    case store::MigrationOutcome::Status::Cancelled:
        break;
    }
    context.err << "qv migrate: " << outcome.error << "; the folder was left as it was\n";
    return ExitFailure;
}

} // namespace qv::cli
