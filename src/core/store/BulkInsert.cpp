#include "store/BulkInsert.h"

#include "store/Table.h"

namespace qv::store {

BulkInsert::BulkInsert(TableBase& table, std::int64_t minimumRows)
    : m_session(table.session())
    , m_active(m_session.startBulk(table, minimumRows)) {}

BulkInsert::~BulkInsert() {
    if (m_active) {
        m_session.endBulk();
    }
}

} // namespace qv::store
