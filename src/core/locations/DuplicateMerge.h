#pragma once

#include "store/Records.h"
#include "store/Session.h"
#include "store/StoreResult.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace qv::locations {

// Which of the locations of a group to keep when the user does not choose: the one that passed its
// last test, then the one visited last, then the one with the longest description, then the first.
std::size_t defaultKeep(const std::vector<store::LocationsRecord>& members);

// One group made into one location: the kept record takes each field it has empty from the others
// (in their order), the highest rating, the latest visit and the latest test with its result; the
// others go. Nothing is stored until apply().
class DuplicateMerge final {
public:
    DuplicateMerge(std::vector<store::LocationsRecord> members, std::size_t keep);

    // The members whose passwords differ from one another (each password once, the kept record's
    // first). Two or more: someone must choose whose log-in the kept record takes.
    const std::vector<std::size_t>& passwordChoices() const { return m_passwordChoices; }
    bool needsPasswordChoice() const { return m_passwordChoices.size() > 1; }
    // The user name and password of that member; without a choice, the kept record's own (or the
    // first that has one).
    void chooseLogin(std::size_t member);

    const store::LocationsRecord& merged() const { return m_merged; }
    const std::vector<store::LocationsRecord>& members() const { return m_members; }
    std::size_t keep() const { return m_keep; }

    // Stores the kept record and deletes the others in one transaction. Refused with "Record Was
    // Not Updated" when any of them changed or went away since it was read.
    store::StoreResult apply(store::Session& session) const;

private:
    std::vector<store::LocationsRecord> m_members;
    std::size_t m_keep;
    std::vector<std::size_t> m_passwordChoices;
    store::LocationsRecord m_merged;
};

} // namespace qv::locations
