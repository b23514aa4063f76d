#pragma once

#include "store/Records.h"
#include "store/StoreResult.h"

namespace qv::store {

class Session;

// A category's locations and HTML fragments follow it: a new name is given to all of them, and
// deleting the category deletes them, in one transaction that waits at most two seconds for others.
// The change of the category is committed first; a program that stops before its fragments and
// locations follow leaves the cascade recorded in the Categories file, and the next user of the
// files carries it on (carryOnPendingCascades), so every file ends with the old or the new state.
StoreResult updateCategoryWithCascade(Session& session, CategoriesRecord& record);
StoreResult deleteCategoryWithCascade(Session& session, const CategoriesRecord& record);

// Carries on every recorded cascade; false (with the error shown) when one cannot be finished now.
// Called by the session before its first use of these tables and before a write transaction.
bool carryOnPendingCascades(Session& session);

} // namespace qv::store
