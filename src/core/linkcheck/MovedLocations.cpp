/*
 * Writes moved-to addresses into the locations they belong to and words the outcome for the user.
 * For each id the record is fetched, its new address is looked up under the location key, and the
 * row is then rewritten or put on the skipped list. The commit comes after the last id, so a store
 * error on the way returns before it.
 */
#include "linkcheck/MovedLocations.h"

#include "shell/Text.h"
#include "store/Session.h"
#include "store/Table.h"

namespace qv::linkcheck {
namespace {

std::string locationsCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " location" : " locations");
}

} // namespace

MovesApplied applyMoves(store::Session& session, const std::vector<std::int64_t>& ids) {
    auto& locations = session.locations();
    store::TableUse use(locations);
    MovesApplied applied;
    store::Transaction transaction(session);
    if (!transaction.active()) {
        applied.failed = true;
        return applied;
    }
    // Rows counted so far belong to a transaction that is not committed, so moved goes back to 0;
    // skipped keeps what was gathered.
    const auto fail = [&applied] {
        applied.failed = true;
        applied.moved = 0;
        return applied;
    };
    for (const auto id : ids) {
        store::LocationsRecord record;
        const auto found = locations.fetchById(id, record);
        if (found == store::StoreResult::NotFound) {
            continue;
        }
        if (found != store::StoreResult::Ok) {
            return fail();
        }
        if (shell::trimmedRight(record.MovedTo.str()).empty()) {
            continue;
        }
        store::LocationsRecord key;
        key.Location = record.MovedTo.str();
        store::LocationsRecord holder;
        const auto taken = locations.fetch(store::LocationsKeys::K_Location, key, holder);
        // A holder with the same row id is the record itself, whose own address already matches
        // the new one: it goes on, and its moved-to address is emptied.
        if (taken == store::StoreResult::Ok && holder.identity.rowId != id) {
            applied.skipped.push_back({record.Location.str(), record.MovedTo.str()});
            continue;
        }
        if (taken != store::StoreResult::Ok && taken != store::StoreResult::NotFound) {
            return fail();
        }
        record.Location = record.MovedTo.str();
        record.MovedTo = std::string();
        if (locations.updateRow(record) != store::StoreResult::Ok) {
            return fail();
        }
        ++applied.moved;
    }
    if (!transaction.commit()) {
        return fail();
    }
    return applied;
}

std::string movesText(const MovesApplied& applied) {
    // One gives "1 location now uses its new address."; 0 takes the plural.
    std::string text = locationsCount(applied.moved) +
                       (applied.moved == 1 ? " now uses its" : " now use their") + " new address.";
    if (!applied.skipped.empty()) {
        text += "\n" + locationsCount(applied.skipped.size()) +
                " kept the old address: the new one is stored already.";
        for (const auto& skipped : applied.skipped) {
            text += "\n" + skipped.location + " \xE2\x86\x92 " + skipped.movedTo;
        }
    }
    return text;
}

} // namespace qv::linkcheck
