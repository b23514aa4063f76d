#include "export/OrderedLocations.h"

#include "shell/ErrorManager.h"
#include "store/Sqlite.h"

#include <algorithm>
#include <utility>

namespace qv::exporting {
namespace {

enum Column {
    IdColumn,
    CategoryColumn,
    LocationColumn,
    DescriptionColumn,
    SiteInfoColumn,
    RatingColumn,
    LastVisitColumn
};

} // namespace

OrderedLocations::OrderedLocations(store::Session& session, const std::vector<Request>& requests,
                                   bool withSiteInfo, std::size_t memoryBudget)
    : m_session(session)
    , m_table(session.locations()) {
    if (!m_table.ensureOpen()) {
        m_failed = true;
        return;
    }
    m_rows = std::make_unique<store::OrderedRows>(
        session, store::StoreFile::Data, m_table.qualifiedName(),
        std::vector<std::string>{"T.Id", "T.Category", "T.Location", "T.Description",
                                 withSiteInfo ? "T.SiteInfo" : "''", "T.Rating", "T.LastVisit"},
        std::vector<bool>{false, true, true, true, true, false, false}, memoryBudget);
    m_rows->setOrder(readOrder(requests));
}

// The reads one after the other; a record that two reads both yield is written once, where it first
// comes.
std::vector<std::int64_t> OrderedLocations::readOrder(const std::vector<Request>& requests) {
    std::vector<std::int64_t> order;
    for (const auto& request : requests) {
        auto ids = m_table.orderedIds(request);
        // The smaller list goes into the larger one's room, so that a second copy of the larger is
        // never made.
        if (ids.size() > order.size()) {
            ids.insert(ids.begin(), order.begin(), order.end());
            order = std::move(ids);
        } else {
            order.insert(order.end(), ids.begin(), ids.end());
        }
    }
    if (requests.size() < 2) {
        return order;
    }
    removeRepeated(order);
    return order;
}

// Row ids lie close together below the highest one: one bit for each id up to it is a few bits per
// record, where a sorted copy of the order would take two words each.
void OrderedLocations::removeRepeated(std::vector<std::int64_t>& order) {
    if (order.empty()) {
        return;
    }
    const auto [lowest, highest] = std::minmax_element(order.begin(), order.end());
    const auto span = static_cast<std::uint64_t>(*highest - *lowest) + 1;
    if (span / 64 > order.size()) {
        removeRepeatedBySorting(order);
        return;
    }
    const std::int64_t first = *lowest;
    std::vector<bool> seen(span, false);
    std::size_t kept = 0;
    for (const auto id : order) {
        const auto bit = static_cast<std::size_t>(id - first);
        if (!seen[bit]) {
            seen[bit] = true;
            order[kept++] = id;
        }
    }
    order.resize(kept);
}

void OrderedLocations::removeRepeatedBySorting(std::vector<std::int64_t>& order) {
    std::vector<std::pair<std::int64_t, std::size_t>> byId;
    byId.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        byId.emplace_back(order[i], i);
    }
    std::sort(byId.begin(), byId.end());
    std::vector<bool> repeated(order.size(), false);
    for (std::size_t i = 1; i < byId.size(); ++i) {
        repeated[byId[i].second] = byId[i].first == byId[i - 1].first;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!repeated[i]) {
            order[kept++] = order[i];
        }
    }
    order.resize(kept);
}

bool OrderedLocations::next(ExportLocation& location) {
    if (m_failed || !m_rows->next()) {
        if (!m_failed && m_rows->failed()) {
            fail();
        }
        return false;
    }
    location.category = m_rows->text(CategoryColumn);
    location.location = m_rows->text(LocationColumn);
    location.description = m_rows->text(DescriptionColumn);
    location.siteInfo = m_rows->text(SiteInfoColumn);
    location.rating = static_cast<int>(m_rows->integer(RatingColumn));
    location.lastVisit = static_cast<shell::DayNumber>(m_rows->integer(LastVisitColumn));
    return true;
}

void OrderedLocations::fail() {
    m_failed = true;
    m_session.errors().raise(
        shell::msg::RecordRetrievalError,
        {.file = m_table.messageName(), .errorText = store::errorMessage(m_session.connection())});
}

} // namespace qv::exporting
