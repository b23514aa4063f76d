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
    }
    sqlite3_close_v2(db);
    return recorded;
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
