/*
 * Lists and records the file names used before, as rows of the History table grouped by type. Both
 * methods read through KeyType with the range held to one type, and recordUse trims before it
 * adds.
 */
#include "store/FileHistory.h"

#include "store/Table.h"

namespace qv::store {

namespace {
constexpr std::int64_t MostEntriesKept = 9;
}

FileHistory::FileHistory(Session& session) : m_session(session) {}

std::vector<std::string> FileHistory::names(std::string_view type) {
    auto& history = m_session.history();
    TableUse use(history);
    HistoryRecord range;
    range.Type = type;
    // KeyType puts a type's newest entry first, so the plain direction serves here and recordUse
    // reads backward to find the oldest.
    ReadRequest<HistoryRecord> request{.key = HistoryKeys::KeyType, .range = &range, .rangeComponents = 1};
    std::vector<std::string> names;
    auto cursor = history.read(request);
    HistoryRecord record;
    while (cursor.next(record)) {
        names.push_back(record.FieldContents.str());
    }
    return names;
}

void FileHistory::recordUse(std::string_view type, std::string_view fileName, const shell::Clock& clock) {
    auto& history = m_session.history();
    TableUse use(history);
    // The count comes before the insert: 9 entries grow to 10, and from then on one goes for each
    // one added, if the type has any.
    if (history.count({.key = HistoryKeys::KeyType}) > MostEntriesKept) {
        HistoryRecord range;
        range.Type = type;
        HistoryRecord oldest;
        bool found = false;
        {
            // The read ends before the writes: a read still open would keep its snapshot, and a
            // write on an older snapshot than another program's last one fails.
            auto oldestFirst = history.read({.key = HistoryKeys::KeyType, .backward = true, .range = &range,
                                             .rangeComponents = 1});
            found = oldestFirst.next(oldest);
        }
        if (found) {
            (void)history.deleteRow(oldest);
        }
    }
    const auto now = clock.now();
    HistoryRecord entry;
    entry.Type = type;
    entry.FieldContents = fileName;
    entry.Date = now.day;
    entry.Time = now.time;
    (void)history.tryInsert(entry);
}

} // namespace qv::store
