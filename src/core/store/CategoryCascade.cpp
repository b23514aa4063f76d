#include "store/CategoryCascade.h"

#include "shell/Text.h"
#include "store/Table.h"

namespace qv::store {
namespace {

constexpr auto CascadeWait = std::chrono::seconds(2);

// Opens the children of Categories for the cascade; a transaction cannot attach files later.
class CascadeTables final {
public:
    explicit CascadeTables(Session& session)
        : m_locations(session.locations())
        , m_fragments(session.catHtml()) {}

    bool open(Session& session) {
        return session.locations().ensureOpen() && session.catHtml().ensureOpen();
    }

private:
    TableUse m_locations;
    TableUse m_fragments;
};

bool renameChildren(Session& session, TableBase& child, const CategoriesRecord& before,
                    const CategoriesRecord& after) {
    Statement rename(session.connection(), "UPDATE " + child.qualifiedName() +
                                               " SET Revision = Revision + 1, Category = ?1, Category_key = ?2 "
                                               "WHERE Category_key = ?3");
    rename.bind(1, std::string_view(after.Category));
    rename.bind(2, shell::keyText(after.Category));
    rename.bind(3, shell::keyText(before.Category));
    return rename.step() == SQLITE_DONE;
}

bool deleteChildren(Session& session, TableBase& child, const CategoriesRecord& parent) {
    Statement remove(session.connection(), "DELETE FROM " + child.qualifiedName() + " WHERE Category_key = ?1");
    remove.bind(1, shell::keyText(parent.Category));
    return remove.step() == SQLITE_DONE;
}

StoreResult cascadeFailure(Session& session, TableBase& table, int message) {
    shell::MessageArgs args;
    args.file = table.messageName();
    args.errorText = errorMessage(session.connection());
    args.errorCode = sqlite3_extended_errcode(session.connection()) & 0xFF;
    if ((args.errorCode) == SQLITE_CONSTRAINT) {
        args.errorText = "a record of that name exists already";
    }
    session.errors().raise(message, args);
    return StoreResult::Error;
}

} // namespace

StoreResult updateCategoryWithCascade(Session& session, CategoriesRecord& record) {
    auto& categories = session.categories();
    CascadeTables children(session);
    if (!children.open(session)) {
        return StoreResult::Error;
    }
    Transaction transaction(session, CascadeWait, categories.messageName());
    if (!transaction.active()) {
        return StoreResult::Error;
    }
    CategoriesRecord stored;
    if (const auto found = categories.fetchById(record.identity.rowId, stored); found != StoreResult::Ok) {
        if (found == StoreResult::NotFound) {
            session.errors().raise(shell::msg::RecordChangedElsewhere);
            return StoreResult::ChangedElsewhere;
        }
        return found;
    }
    if (stored.identity.revision != record.identity.revision) {
        session.errors().raise(shell::msg::RecordChangedElsewhere);
        return StoreResult::ChangedElsewhere;
    }
    CategoriesRecord updated = record;
    if (const auto result = categories.updateRow(updated); result != StoreResult::Ok) {
        return result;
    }
    if (stored.Category != record.Category) {
        for (TableBase* child : {static_cast<TableBase*>(&session.locations()), static_cast<TableBase*>(&session.catHtml())}) {
            if (!renameChildren(session, *child, stored, record)) {
                return cascadeFailure(session, *child, shell::msg::RecordNotUpdated);
            }
        }
    }
    if (!transaction.commit()) {
        return cascadeFailure(session, categories, shell::msg::RecordNotUpdated);
    }
    record = updated;
    return StoreResult::Ok;
}

StoreResult deleteCategoryWithCascade(Session& session, const CategoriesRecord& record) {
    auto& categories = session.categories();
    CascadeTables children(session);
    if (!children.open(session)) {
        return StoreResult::Error;
    }
    Transaction transaction(session, CascadeWait, categories.messageName());
    if (!transaction.active()) {
        return StoreResult::Error;
    }
    CategoriesRecord stored;
    if (const auto found = categories.fetchById(record.identity.rowId, stored); found != StoreResult::Ok) {
        return found == StoreResult::NotFound ? StoreResult::Ok : found;
    }
    for (TableBase* child : {static_cast<TableBase*>(&session.locations()), static_cast<TableBase*>(&session.catHtml())}) {
        if (!deleteChildren(session, *child, stored)) {
            return cascadeFailure(session, *child, shell::msg::RecordNotDeleted);
        }
    }
    if (const auto result = categories.deleteRow(stored); result != StoreResult::Ok) {
        return result;
    }
    if (!transaction.commit()) {
        return cascadeFailure(session, categories, shell::msg::RecordNotDeleted);
    }
    return StoreResult::Ok;
}

} // namespace qv::store
