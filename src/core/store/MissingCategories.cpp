/*
 * Finds the categories that locations refer to but the categories table lacks, and adds them back
 * in one transaction from the list the search returned.
 */
#include "store/MissingCategories.h"

#include "store/Table.h"

namespace qv::store {

MissingCategories findMissingCategories(Session& session) {
    MissingCategories missing;
    const TableUse locations(session.locations());
    const TableUse categories(session.categories());
    // An empty result can also mean that a table did not open, not just that nothing is missing.
    if (!session.locations().ensureOpen() || !session.categories().ensureOpen()) {
        return missing;
    }
    // Spellings that share a key form one group, named by the smallest: three locations with two
    // spellings add one category and 3 to the count.
    Statement find(session.connection(),
                   "SELECT min(L.Category), count(*) FROM " + session.locations().qualifiedName() +
                       " AS L WHERE NOT EXISTS (SELECT 1 FROM " + session.categories().qualifiedName() +
                       " AS C WHERE C.Category_key = L.Category_key) GROUP BY L.Category_key ORDER BY 1");
    while (find.step() == SQLITE_ROW) {
        missing.categories.push_back(find.text(0));
        missing.locations += find.integer(1);
    }
    return missing;
}

bool restoreCategories(Session& session, const MissingCategories& missing) {
    auto& categories = session.categories();
    const TableUse use(categories);
    Transaction transaction(session);
    if (!transaction.active()) {
        return false;
    }
    for (const auto& name : missing.categories) {
        CategoriesRecord record;
        record.Category = name;
        const auto result = categories.tryInsert(record);
        // A category added since the search counts as restored; any other failure returns before
        // the commit.
        if (result != StoreResult::Ok && result != StoreResult::Duplicate) {
            return false;
        }
    }
    return transaction.commit();
}

} // namespace qv::store
