/*
 * Two scope guards: the constructors start a bulk insert or large writes on the table's session,
 * and the destructors end them.
 */
#include "store/BulkInsert.h"

#include "store/Table.h"

namespace qv::store {

BulkInsert::BulkInsert(TableBase& table, std::int64_t minimumRows)
    : m_session(table.session())
    , m_active(m_session.startBulk(table, minimumRows)) {}

BulkInsert::~BulkInsert() {
    // endBulk() is called only if this object's startBulk() returned true.
    if (m_active) {
        m_session.endBulk();
    }
}

LargeWrites::LargeWrites(TableBase& table)
    : m_session(table.session())
    , m_file(table.definition().file) {
    m_session.beginLargeWrites(m_file);
}

LargeWrites::~LargeWrites() {
    m_session.endLargeWrites(m_file);
}

} // namespace qv::store
