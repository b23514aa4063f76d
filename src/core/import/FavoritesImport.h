#pragma once

#include "import/FavoritesList.h"
#include "store/Session.h"
#include "store/Table.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace qv::import {

// Adds favorites as locations, a batch at a time, each batch one transaction of its own: other
// windows write between the batches, and an early end keeps what the batches before it added. A
// favorite without an address is passed over; its category is added silently when it is missing;
// a location already stored is passed over and not counted.
class FavoritesImport final {
public:
    static constexpr const char* ProcedureName = "Read_IE_URLs";
    // How long a batch waits for other writers to finish.
    static constexpr std::chrono::seconds LockWait{1};

    // `entries` must outlive the import.
    FavoritesImport(store::Session& session, const std::vector<FavoriteEntry>& entries);

    // Handles the next favorites in one transaction: at most `count` of them, and no further one once
    // `timeLimit` has passed. False, with the message shown, when the transaction could not be
    // framed or stored; the batch's favorites are then handled again by the next call.
    [[nodiscard]] bool addNext(std::size_t count,
                               std::chrono::milliseconds timeLimit = std::chrono::milliseconds::max());

    bool finished() const { return m_next >= m_entries.size(); }
    // The favorites handled so far.
    std::size_t position() const { return m_next; }
    std::size_t total() const { return m_entries.size(); }
    long added() const { return m_added; }
    // The favorites passed over because their address was stored already.
    long alreadyStored() const { return m_alreadyStored; }

    // The text of the box shown at the end, e.g. "3 bookmark(s) imported." and, when some were
    // stored already, " (2 already stored)".
    static std::string countText(long added, long alreadyStored = 0);

private:
    store::StoreResult add(const FavoriteEntry& entry);
    void ensureCategory(const std::string& category);

    store::Session& m_session;
    const std::vector<FavoriteEntry>& m_entries;
    store::TableUse m_locationsUse;
    store::TableUse m_categoriesUse;
    std::size_t m_next = 0;
    long m_added = 0;
    long m_alreadyStored = 0;
    // Categories known to exist within the current batch.
    std::unordered_set<std::string> m_categories;
};

} // namespace qv::import
