#include "cli/SecretInput.h"
#include "cli/Subcommands.h"
#include "store/OlderDataFolder.h"

namespace qv::cli {

// Copies the data files of an older version in the data folder into the new format, without
// the desktop program's question. The old URLDATA.TPS opens with the store's owner password unless
// --owner (or --owner-stdin) gives the one the older installation used.
int runMigrate(CliContext& context, const Arguments& arguments) {
    if (!arguments.positional().empty()) {
        return usageError(context, "migrate [--owner [PASSWORD] | --owner-stdin]");
    }
    const auto owner = secretOption(arguments, "owner", "Owner password of the older files: ", context.in);
    if (const auto failed = secretFailure(context.err, "migrate", "owner password", owner)) {
        return *failed;
    }
    store::OlderDataFolder folder(context.errors, context.store.directory(), context.store.ownerPassword());
    const auto outcome = folder.copy(owner.secret.value_or(context.store.ownerPassword()));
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
                    << "\nqv migrate: give the owner password of the older installation with --owner-stdin or"
                       " --owner\n";
        return ExitFailure;
    case store::MigrationOutcome::Status::Failed:
    case store::MigrationOutcome::Status::Cancelled:
        break;
    }
    context.err << "qv migrate: " << outcome.error << "; the folder was left as it was\n";
    return ExitFailure;
}

} // namespace qv::cli
