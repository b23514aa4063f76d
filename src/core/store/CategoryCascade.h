#pragma once

#include "store/Records.h"
#include "store/StoreResult.h"

namespace qv::store {

class Session;

// A category's locations and HTML fragments follow it: a new name is given to all of them, and
// deleting the category deletes them, in one transaction that waits at most two seconds for others.
StoreResult updateCategoryWithCascade(Session& session, CategoriesRecord& record);
StoreResult deleteCategoryWithCascade(Session& session, const CategoriesRecord& record);

} // namespace qv::store
