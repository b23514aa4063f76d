/*
 * Merges a group of duplicate locations into one record and stores the result. The constructor
 * works out the merged record and the list of differing passwords in memory, and chooseLogin() may
 * then replace the user name and password. apply() reads the records to be removed again, compares
 * them with the copies the merge was made from, deletes them and updates the kept one, committing
 * when all of that has succeeded.
 */
#include "locations/DuplicateMerge.h"

#include "shell/ErrorManager.h"
#include "shell/Text.h"
#include "store/Table.h"

#include <algorithm>
#include <tuple>

namespace qv::locations {
namespace {

using store::LocationsRecord;

template <std::size_t N> void fillWhenEmpty(store::FixedText<N>& field, const store::FixedText<N>& other) {
    if (field.empty() && !other.empty()) {
        field = other.str();
    }
}

// Called once for each other member in turn, so the first one with a text for an empty field
// supplies it and later ones find the field filled. User name and password are left out because
// they belong together; chooseLogin() sets them.
void fillEmptyFields(LocationsRecord& kept, const LocationsRecord& other) {
    fillWhenEmpty(kept.Description, other.Description);
    fillWhenEmpty(kept.Keyword, other.Keyword);
    fillWhenEmpty(kept.SiteInfo, other.SiteInfo);
    fillWhenEmpty(kept.Comments, other.Comments);
    fillWhenEmpty(kept.Custom1, other.Custom1);
    fillWhenEmpty(kept.Custom2, other.Custom2);
    fillWhenEmpty(kept.Custom3, other.Custom3);
    kept.Rating = std::max(kept.Rating, other.Rating);
    kept.LastVisit = std::max(kept.LastVisit, other.LastVisit);
    // The date of a test and its result belong together.
    if (other.LastValidated > kept.LastValidated) {
        kept.LastValidated = other.LastValidated;
        kept.Validated = other.Validated;
    }
}

} // namespace

std::size_t defaultKeep(const std::vector<LocationsRecord>& members) {
    // Tuples compare from left to right: a record that passed its test beats one that did not,
    // however recently the other was visited, and the description length counts only when both
    // earlier parts are equal.
    const auto rank = [](const LocationsRecord& record) {
        return std::tuple(record.Validated == 1, record.LastVisit, shell::characterCount(record.Description));
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < members.size(); ++i) {
        // The strict comparison leaves a tie to the earlier member. An empty list gives 0.
        if (rank(members[i]) > rank(members[best])) {
            best = i;
        }
    }
    return best;
}

// A `keep` past the end falls back to the last member, and an empty list is treated apart because
// size() - 1 would wrap around. m_keep is worked out from m_members, so m_members has to stay
// declared before it.
DuplicateMerge::DuplicateMerge(std::vector<LocationsRecord> members, std::size_t keep)
    : m_members(std::move(members))
    , m_keep(std::min(keep, m_members.empty() ? 0 : m_members.size() - 1)) {
    if (m_members.empty()) {
        return;
    }
    m_merged = m_members[m_keep];
    // The kept record leads: with three members and `keep` 1 the order is 1, 0, 2. That puts its
    // password first among the choices.
    std::vector<std::size_t> order = {m_keep};
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (i != m_keep) {
            order.push_back(i);
            fillEmptyFields(m_merged, m_members[i]);
        }
    }
    for (const auto i : order) {
        const auto& password = m_members[i].Password;
        const bool known = std::any_of(m_passwordChoices.begin(), m_passwordChoices.end(),
                                       [&](std::size_t j) { return m_members[j].Password == password; });
        if (!password.empty() && !known) {
            m_passwordChoices.push_back(i);
        }
    }
    // The first choice is the kept record if it has a password, else the first member with one. If
    // nobody has a password, the kept record still supplies the user name.
    chooseLogin(m_passwordChoices.empty() ? m_keep : m_passwordChoices.front());
}

// Works from the members and not from the earlier merged log-in, so it can be called again and the
// last choice counts. An index out of range changes nothing.
void DuplicateMerge::chooseLogin(std::size_t member) {
    if (member >= m_members.size()) {
        return;
    }
    const auto& chosen = m_members[member];
    m_merged.Password = chosen.Password.str();
    m_merged.UserName = chosen.UserName.str();
    // A log-in without a user name takes the first one the group has.
    if (m_merged.UserName.empty()) {
        fillWhenEmpty(m_merged.UserName, m_members[m_keep].UserName);
        for (const auto& other : m_members) {
            fillWhenEmpty(m_merged.UserName, other.UserName);
        }
    }
}

store::StoreResult DuplicateMerge::apply(store::Session& session) const {
    if (m_members.size() < 2) {
        return store::StoreResult::Ok;
    }
    auto& locations = session.locations();
    const store::TableUse use(locations);
    if (!locations.ensureOpen()) {
        return store::StoreResult::Error;
    }
    store::Transaction transaction(session, std::chrono::seconds(10), locations.messageName());
    if (!transaction.active()) {
        return store::StoreResult::Error;
    }
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (i == m_keep) {
            continue;
        }
        LocationsRecord stored;
        // The merged record was built from the copies in m_members. If a stored one differs by
        // now, deleting it would lose what was entered since.
        const auto found = locations.fetchById(m_members[i].identity.rowId, stored);
        if (found == store::StoreResult::NotFound ||
            (found == store::StoreResult::Ok && stored != m_members[i])) {
            session.errors().raise(shell::msg::RecordChangedElsewhere);
            return store::StoreResult::ChangedElsewhere;
        }
        if (found != store::StoreResult::Ok) {
            return found;
        }
        if (const auto removed = locations.deleteRow(stored); removed != store::StoreResult::Ok) {
            return removed;
        }
    }
    // apply() is const, so update() is given a copy and m_merged stays as it was.
    LocationsRecord merged = m_merged;
    if (const auto updated = locations.update(merged); updated != store::StoreResult::Ok) {
        return updated;
    }
    return transaction.commit() ? store::StoreResult::Ok : store::StoreResult::Error;
}

} // namespace qv::locations
