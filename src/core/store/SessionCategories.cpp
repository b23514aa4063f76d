#include "store/Session.h"

#include "store/CategoryCascade.h"
#include "store/KeyText.h"
#include "store/RecordLayout.h"
#include "store/StoreFileAccess.h"

// Category cascades left recorded by a stopped program, and the categories a bulk insert has seen.
namespace qv::store {

void Session::noteCascadeTableOpened() {
    if (m_cascadesLookedFor || m_carryingOnCascades || m_transactionDepth > 0) {
        return;
    }
    m_cascadesLookedFor = true;
    if (cascadesRecordedOnDisk()) {
        (void)carryOnPendingCascades(*this);
    }
}

bool Session::cascadesRecordedInTransaction() {
    const auto found = m_files.find(StoreFile::Categories);
    if (found == m_files.end() || found->second.state != FileState::Open) {
        return false;
    }
    Statement recorded(m_db, "SELECT 1 FROM " + schemaOf(StoreFile::Categories) + "." + CascadeTableName +
                                 " LIMIT 1");
    return recorded.valid() && recorded.step() == SQLITE_ROW;
}

// Looked up through a connection of its own when Categories is not attached yet: Locations and the
// fragments are read without it, and a look at the record must not run the checks of an open.
bool Session::cascadesRecordedOnDisk() const {
    const auto found = m_files.find(StoreFile::Categories);
    if (found != m_files.end() && found->second.state == FileState::Open) {
        return const_cast<Session*>(this)->cascadesRecordedInTransaction();
    }
    const auto path = pathOf(StoreFile::Categories);
    if (isUnwritten(path) || opensReadOnly(path)) {
        return false;
    }
    sqlite3* db = nullptr;
    const bool opened =
        sqlite3_open_v2(fileUri(path, AccessMode::ReadWrite).c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
    bool recorded = false;
    if (opened) {
        sqlite3_busy_timeout(db, LockWaitMilliseconds);
        Statement look(db, std::string("SELECT 1 FROM ") + CascadeTableName + " LIMIT 1");
        recorded = look.valid() && look.step() == SQLITE_ROW;
        keepLogOpenForOthers(db, "main", m_store.directory());
    }
    sqlite3_close_v2(db);
    return recorded;
}

// A transaction over several files commits them one after the other, in the order they were
// attached. Categories goes first, so that a program stopped between the two never leaves
// locations whose category was not stored: Locations is attached again behind it.
void Session::commitCategoriesFirst() {
    const auto data = m_files.find(StoreFile::Data);
    const auto categories = m_files.find(StoreFile::Categories);
    if (m_transactionDepth > 0 || data == m_files.end() || categories == m_files.end() ||
        data->second.state != FileState::Open || categories->second.state != FileState::Open) {
        return;
    }
    int dataPlace = -1;
    int categoriesPlace = -1;
    {
        Statement places(m_db, "PRAGMA database_list");
        while (places.step() == SQLITE_ROW) {
            const auto name = places.textView(1);
            if (name == schemaOf(StoreFile::Data)) {
                dataPlace = static_cast<int>(places.integer(0));
            } else if (name == schemaOf(StoreFile::Categories)) {
                categoriesPlace = static_cast<int>(places.integer(0));
            }
        }
    }
    if (dataPlace < 0 || categoriesPlace < 0 || categoriesPlace < dataPlace) {
        return;
    }
    m_preparedReads.clear();
    unwatchLocks(StoreFile::Data);
    if (execute(m_db, "DETACH DATABASE " + schemaOf(StoreFile::Data)) != SQLITE_OK) {
        watchLocks(StoreFile::Data); // a read still uses it: the next transaction tries again
        return;
    }
    data->second.state = attach(StoreFile::Data, false);
    if (data->second.state != FileState::Failed) {
        finishAttaching(StoreFile::Data);
    }
}

bool Session::categoriesLocked() const {
    const auto found = m_files.find(StoreFile::Categories);
    return found != m_files.end() && found->second.state == FileState::Open;
}

bool Session::isKnownCategory(std::string_view category) {
    if (m_bulk.table == nullptr || m_transactionDepth == 0 || !categoriesLocked()) {
        return false;
    }
    foldKeyInto(category, m_categoryKey);
    return m_knownCategories.contains(m_categoryKey);
}

void Session::rememberCategory(std::string_view category) {
    if (m_bulk.table == nullptr || m_transactionDepth == 0 || !categoriesLocked()) {
        return;
    }
    foldKeyInto(category, m_categoryKey);
    m_knownCategories.insert(m_categoryKey);
}

} // namespace qv::store
