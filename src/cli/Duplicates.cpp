/*
 * Finds groups of duplicate locations and either prints them or, with --merge, folds the members
 * of a group into one location. The finder supplies member ids, and membersOf fetches the records
 * behind them anew, so printing and merging both work on what the table holds at that moment.
 * Records go to context.out and counts to context.err, which keeps piped output parseable. The
 * locations table stays in use for the whole run.
 */
#include "cli/Subcommands.h"

#include "cli/RecordOutput.h"
#include "locations/DuplicateFinder.h"
#include "locations/DuplicateMerge.h"
#include "store/Table.h"

namespace qv::cli {
namespace {

// The members of a group as they are stored now; a member gone meanwhile is left out.
std::vector<store::LocationsRecord> membersOf(CliContext& context, const locations::DuplicateGroup& group) {
    // May come back shorter than group.members, even empty, so callers must not count on two or
    // more.
    std::vector<store::LocationsRecord> members;
    for (const auto id : group.members) {
        store::LocationsRecord record;
        if (context.session.locations().fetchById(id, record) == store::StoreResult::Ok) {
            members.push_back(std::move(record));
        }
    }
    return members;
}

int printGroups(CliContext& context, const std::vector<locations::DuplicateGroup>& groups,
                OutputFormat format) {
    const bool json = format == OutputFormat::Json;
    // Serves TSV only: one writer spans all groups, and the group's normal form goes along with
    // each row to tell the groups apart.
    LocationWriter table(context.out, format, "Normal");
    if (json) {
        context.out << '[';
    } else {
        table.begin();
    }
    bool first = true;
    for (const auto& group : groups) {
        const auto members = membersOf(context, group);
        if (json) {
            // The separator goes before a group, not after it, so the last one leaves no trailing
            // comma.
            context.out << (first ? "\n" : ",\n") << "{\"normal\":" << jsonString(group.normal)
                        << ",\"members\":";
            // A writer for each group, so that "members" is begun and ended within its own object.
            LocationWriter writer(context.out, format);
            writer.begin();
            for (const auto& member : members) {
                writer.write(member);
            }
            writer.end();
            context.out << '}';
        } else {
            for (const auto& member : members) {
                table.write(member, group.normal);
            }
        }
        first = false;
        if (!context.out.good()) {
            return outputFailed(context, "duplicates");
        }
    }
    if (json) {
        // With no groups this completes "[]" on one line.
        context.out << (first ? "]\n" : "\n]\n");
    }
    // Flushed before the test, so that a write failing only when the buffer empties still changes
    // the exit status.
    context.out.flush();
    return context.out.good() ? ExitSuccess : outputFailed(context, "duplicates");
}

} // namespace

int runDuplicates(CliContext& context, const Arguments& arguments) {
    const std::string formatName = arguments.option("format", "tsv");
    if (formatName != "tsv" && formatName != "json") {
        return usageError(context, "--format takes tsv or json");
    }
    const store::TableUse use(context.session.locations());
    locations::DuplicateFinder finder(context.session);
    std::vector<locations::DuplicateGroup> groups;
    if (!finder.find(groups)) {
        return ExitFailure;
    }
    if (!arguments.flag("merge")) {
        const int status =
            printGroups(context, groups, formatName == "json" ? OutputFormat::Json : OutputFormat::Tsv);
        context.err << groups.size() << " groups\n";
        return status;
    }
    std::size_t mergedAway = 0;
    bool failed = false;
    for (const auto& group : groups) {
        auto members = membersOf(context, group);
        // Records may have gone since the search; a single one left has nothing to merge with.
        if (members.size() < 2) {
            continue;
        }
        // An index into members, so it has to be worked out before the vector is moved into the
        // merge.
        const std::size_t keep = locations::defaultKeep(members);
        const locations::DuplicateMerge merge(std::move(members), keep);
        // Whose log-in to keep is the user's to say: the desktop program asks.
        if (merge.needsPasswordChoice()) {
            context.err << "Not merged, the passwords differ: " << group.normal << '\n';
            continue;
        }
        if (merge.apply(context.session) == store::StoreResult::Ok) {
            // One member stays, so a merged group of four adds three.
            mergedAway += merge.members().size() - 1;
        } else {
            // The remaining groups are still tried; the failure shows in the exit status. Groups
            // passed over for differing passwords do not count as failures.
            failed = true;
        }
    }
    context.err << groups.size() << " groups, " << mergedAway << " locations merged away\n";
    return failed ? ExitFailure : ExitSuccess;
}

} // namespace qv::cli
