/*
 * Stores a list of favorites in batches, with one transaction around each. The position in the
 * list moves on as entries are handled and goes back to the batch's start if the commit fails, so
 * the caller can simply call again. Totals grow only after a successful commit. Within a batch,
 * each record's category is seen to before the location itself is inserted.
 */
#include "import/FavoritesImport.h"

#include "import/FavoriteLocation.h"
#include "shell/ErrorManager.h"
#include "shell/Text.h"

namespace qv::import {

FavoritesImport::FavoritesImport(store::Session& session, const std::vector<FavoriteEntry>& entries)
    : m_session(session)
    , m_entries(entries)
    , m_locationsUse(session.locations())
    , m_categoriesUse(session.categories()) {}

std::string FavoritesImport::countText(long added, long alreadyStored) {
    std::string text = std::to_string(added) + " bookmark(s) imported.";
    if (alreadyStored > 0) {
        text += " (" + std::to_string(alreadyStored) + " already stored)";
    }
    return text;
}

bool FavoritesImport::addNext(std::size_t count, std::chrono::milliseconds timeLimit) {
    if (finished()) {
        return true;
    }
    if (!m_session.begin(LockWait, m_session.locations().messageName())) {
        return false;
    }
    const auto first = m_next;
    const auto started = std::chrono::steady_clock::now();
    // The maximum stands for no limit and is tested first, since converting it to the clock's
    // finer unit for the comparison could overflow.
    const auto timeIsUp = [&] {
        return timeLimit != std::chrono::milliseconds::max() &&
               std::chrono::steady_clock::now() - started >= timeLimit;
    };
    long added = 0;
    long alreadyStored = 0;
    // A category inserted in a batch that failed to commit may not exist, so nothing is remembered
    // from one batch to the next.
    m_categories.clear();
    // The first entry skips the time check, so even a limit of zero moves the import on by one
    // entry when `count` is at least 1.
    while (!finished() && m_next - first < count && (m_next == first || !timeIsUp())) {
        const auto result = add(m_entries[m_next++]);
        added += result == store::StoreResult::Ok ? 1 : 0;
        alreadyStored += result == store::StoreResult::Duplicate ? 1 : 0;
    }
    if (!m_session.commit()) {
        m_next = first;
        m_session.errors().raise(shell::msg::RecordInsertError,
                                 {.file = m_session.locations().messageName(),
                                  .errorText = store::errorMessage(m_session.connection())});
        return false;
    }
    m_added += added;
    m_alreadyStored += alreadyStored;
    return true;
}

store::StoreResult FavoritesImport::add(const FavoriteEntry& entry) {
    if (entry.address.empty()) {
        // Counts neither as added nor as already stored, though the position still moves past the
        // entry.
        return store::StoreResult::NotFound;
    }
    auto record = favoriteLocation(entry);
    ensureCategory(record.Category.str());
    return m_session.locations().tryInsert(record);
}

void FavoritesImport::ensureCategory(const std::string& category) {
    // Names that share a key are tried once per batch, whatever the insert returns.
    if (!m_categories.insert(shell::keyText(category)).second) {
        return;
    }
    store::CategoriesRecord record;
    record.Category = category;
    (void)m_session.categories().tryInsert(record);
}

} // namespace qv::import
