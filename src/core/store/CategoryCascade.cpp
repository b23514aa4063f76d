#include "store/CategoryCascade.h"

#include "shell/Text.h"
#include "store/RecordLayout.h"
#include "store/Table.h"

#include <functional>
#include <vector>

namespace qv::store {
namespace {

// SQLite commits each file of a transaction on its own: a cascade over three files could stop with
// some of them changed. So the change of the category is committed first, in its own file and with
// a record of the cascade; the fragments and then the locations follow, each step on its own and
// carried on again (the steps can be repeated) until the record is removed.
constexpr auto CascadeWait = std::chrono::seconds(2);
constexpr auto StepWait = std::chrono::seconds(10);
constexpr std::string_view RenameKind = "rename";
constexpr std::string_view DeleteKind = "delete";

struct PendingCascade {
    std::int64_t id = 0;
    std::string kind;
    std::string oldKey;
    std::string newName;
    std::string newKey;

    bool renames() const { return kind == RenameKind; }
};

// Opens the three tables of a cascade; a transaction cannot attach files later.
class CascadeTables final {
public:
    explicit CascadeTables(Session& session)
        : m_categories(session.categories())
        , m_locations(session.locations())
        , m_fragments(session.catHtml()) {}

    static bool open(Session& session) {
        return session.categories().ensureOpen() && session.locations().ensureOpen() &&
               session.catHtml().ensureOpen();
    }

private:
    TableUse m_categories;
    TableUse m_locations;
    TableUse m_fragments;
};

std::string cascadeTable(Session& session) {
    return session.schemaOf(StoreFile::Categories) + "." + CascadeTableName;
}

// The locations a step changes, whose words the search index is to forget first.
std::vector<std::int64_t> searchedChildren(Session& session, TableBase& child,
                                           const PendingCascade& cascade) {
    std::vector<std::int64_t> ids;
    if (!child.isSearchIndexed()) {
        return ids;
    }
    Statement changed(session.connection(), "SELECT Id FROM " + child.qualifiedName() +
                                                " WHERE Category_key = ?1" +
                                                (cascade.renames() ? " AND Category <> ?2" : ""));
    changed.bind(1, cascade.oldKey);
    if (cascade.renames()) {
        changed.bind(2, cascade.newName);
    }
    while (changed.step() == SQLITE_ROW) {
        ids.push_back(changed.integer(0));
    }
    return ids;
}

bool changeChildren(Session& session, TableBase& child, const PendingCascade& cascade) {
    if (!cascade.renames()) {
        Statement remove(session.connection(),
                         "DELETE FROM " + child.qualifiedName() + " WHERE Category_key = ?1");
        remove.bind(1, cascade.oldKey);
        return remove.step() == SQLITE_DONE;
    }
    Statement rename(session.connection(),
                     "UPDATE " + child.qualifiedName() +
                         " SET Revision = Revision + 1, Category = ?1, Category_key = ?2 "
                         "WHERE Category_key = ?3 AND Category <> ?1");
    rename.bind(1, cascade.newName);
    rename.bind(2, cascade.newKey);
    rename.bind(3, cascade.oldKey);
    return rename.step() == SQLITE_DONE;
}

// Repeating a step changes nothing: a name already given is not given again.
bool carryToChildren(Session& session, TableBase& child, const PendingCascade& cascade) {
    const auto searched = searchedChildren(session, child, cascade);
    return child.removeFromSearch(searched) && changeChildren(session, child, cascade) &&
           (!cascade.renames() || child.addStoredToSearch(searched));
}

bool inTransactionOfItsOwn(Session& session, const std::string& messageFile,
                           const std::function<bool()>& work) {
    Transaction transaction(session, StepWait, messageFile);
    return transaction.active() && work() && transaction.commit();
}

bool recordCascade(Session& session, const PendingCascade& cascade) {
    Statement insert(session.connection(), "INSERT INTO " + cascadeTable(session) +
                                               " (Kind, OldKey, NewName, NewKey) VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, cascade.kind);
    insert.bind(2, cascade.oldKey);
    insert.bind(3, cascade.newName);
    insert.bind(4, cascade.newKey);
    return insert.step() == SQLITE_DONE;
}

// A fragment of the new name with the type of one of the category's own would refuse the rename
// after the category has been renamed: tried, and taken back, before anything is committed.
bool fragmentsTakeTheName(Session& session, const PendingCascade& cascade) {
    if (execute(session.connection(), "SAVEPOINT fragment_names") != SQLITE_OK) {
        return false;
    }
    const bool renamed = carryToChildren(session, session.catHtml(), cascade);
    execute(session.connection(), "ROLLBACK TO fragment_names");
    execute(session.connection(), "RELEASE fragment_names");
    return renamed;
}

StoreResult cascadeFailure(Session& session, const std::string& messageFile, int message) {
    shell::MessageArgs args;
    args.file = messageFile;
    args.errorText = errorMessage(session.connection());
    args.errorCode = sqlite3_extended_errcode(session.connection()) & 0xFF;
    if ((args.errorCode) == SQLITE_CONSTRAINT) {
        args.errorText = "a record of that name exists already";
    }
    session.errors().raise(message, args);
    return StoreResult::Error;
}

// The steps after the category's own change: its fragments, its locations, then the record goes.
// Their transactions do not look for pending cascades: this one is among them.
StoreResult carryOn(Session& session, const PendingCascade& cascade) {
    const Session::CarryingOnCascades carrying(session);
    const int message = cascade.renames() ? shell::msg::RecordNotUpdated : shell::msg::RecordNotDeleted;
    for (TableBase* child :
         {static_cast<TableBase*>(&session.catHtml()), static_cast<TableBase*>(&session.locations())}) {
        if (!inTransactionOfItsOwn(session, child->messageName(),
                                   [&] { return carryToChildren(session, *child, cascade); })) {
            return cascadeFailure(session, child->messageName(), message);
        }
    }
    const auto& categories = session.categories().messageName();
    const bool removed = inTransactionOfItsOwn(session, categories, [&] {
        Statement remove(session.connection(), "DELETE FROM " + cascadeTable(session) + " WHERE Id = ?1");
        remove.bind(1, cascade.id);
        return remove.step() == SQLITE_DONE;
    });
    return removed ? StoreResult::Ok : cascadeFailure(session, categories, message);
}

// The category's own change, which names the cascade it needs (if any), is committed in the
// Categories file together with the record of that cascade; then the cascade is carried on.
StoreResult changeCategory(Session& session, int message,
                           const std::function<StoreResult(PendingCascade&)>& change,
                           const std::function<void()>& committed) {
    auto& categories = session.categories();
    const CascadeTables tables(session);
    if (!CascadeTables::open(session)) {
        return StoreResult::Error;
    }
    PendingCascade cascade;
    {
        Transaction transaction(session, CascadeWait, categories.messageName());
        if (!transaction.active()) {
            return StoreResult::Error;
        }
        if (const auto result = change(cascade); result != StoreResult::Ok) {
            return result;
        }
        if (!cascade.kind.empty()) {
            if (!recordCascade(session, cascade)) {
                return cascadeFailure(session, categories.messageName(), message);
            }
            cascade.id = sqlite3_last_insert_rowid(session.connection());
        }
        if (!transaction.commit()) {
            return cascadeFailure(session, categories.messageName(), message);
        }
    }
    if (committed) {
        committed();
    }
    return cascade.id == 0 ? StoreResult::Ok : carryOn(session, cascade);
}

std::vector<PendingCascade> pendingCascades(Session& session) {
    Statement read(session.connection(),
                   "SELECT Id, Kind, OldKey, NewName, NewKey FROM " + cascadeTable(session) + " ORDER BY Id");
    std::vector<PendingCascade> cascades;
    while (read.valid() && read.step() == SQLITE_ROW) {
        cascades.push_back({read.integer(0), read.text(1), read.text(2), read.text(3), read.text(4)});
    }
    return cascades;
}

} // namespace

StoreResult updateCategoryWithCascade(Session& session, CategoriesRecord& record) {
    auto& categories = session.categories();
    CategoriesRecord updated = record;
    const auto change = [&](PendingCascade& cascade) {
        CategoriesRecord stored;
        if (const auto found = categories.fetchById(record.identity.rowId, stored);
            found != StoreResult::Ok) {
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
        if (const auto written = categories.updateRow(updated); written != StoreResult::Ok) {
            return written;
        }
        if (stored.Category != record.Category) {
            cascade = {0, std::string(RenameKind), shell::keyText(stored.Category), record.Category.str(),
                       shell::keyText(record.Category)};
            if (!fragmentsTakeTheName(session, cascade)) {
                return cascadeFailure(session, session.catHtml().messageName(), shell::msg::RecordNotUpdated);
            }
        }
        return StoreResult::Ok;
    };
    return changeCategory(session, shell::msg::RecordNotUpdated, change, [&] { record = updated; });
}

StoreResult deleteCategoryWithCascade(Session& session, const CategoriesRecord& record) {
    auto& categories = session.categories();
    const auto change = [&](PendingCascade& cascade) {
        CategoriesRecord stored;
        if (const auto found = categories.fetchById(record.identity.rowId, stored);
            found != StoreResult::Ok) {
            return found == StoreResult::NotFound ? StoreResult::Ok : found; // gone already
        }
        if (const auto deleted = categories.deleteRow(stored); deleted != StoreResult::Ok) {
            return deleted;
        }
        cascade = {0, std::string(DeleteKind), shell::keyText(stored.Category), {}, {}};
        return StoreResult::Ok;
    };
    return changeCategory(session, shell::msg::RecordNotDeleted, change, {});
}

bool carryOnPendingCascades(Session& session) {
    CascadeTables tables(session);
    if (!CascadeTables::open(session) || session.categories().isReadOnly() ||
        session.locations().isReadOnly() || session.catHtml().isReadOnly()) {
        return false;
    }
    for (const auto& cascade : pendingCascades(session)) {
        if (carryOn(session, cascade) != StoreResult::Ok) {
            return false;
        }
    }
    return true;
}

} // namespace qv::store
