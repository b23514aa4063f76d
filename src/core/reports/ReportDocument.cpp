/*
 * Lays out a report in two stages, so that only record ids and page starts stay in memory, not the
 * printed values. build() runs the source's reads in turn, collects the ids in printing order and
 * notes where each page begins. When a detail box wraps, it then reads the values once more to
 * measure each record, since heights differ. printPages() and page() use those ids and page starts
 * to read just the records of the pages asked for, so build() has to come first. Long work asks
 * the caller's hook whether to go on, and a stop is kept apart from a failure, which raises an
 * error message.
 */
#include "reports/ReportDocument.h"

#include "reports/FilterFunctions.h"
#include "reports/KeyPosition.h"
#include "shell/Dates.h"
#include "shell/ErrorManager.h"
#include "store/OrderedRows.h"
#include "store/Session.h"
#include "store/Table.h"

#include <algorithm>
#include <optional>

namespace qv::reports {
namespace {

// A report reads at most this much of its records at a time.
constexpr std::size_t ReadBudget = 32u << 20;
// How often a long read looks whether it should stop, and tells how far it has come.
constexpr std::size_t CheckEvery = 256;

// The printed values of records, read in the order of the ids given.
class RowReader final {
public:
    // Column 0 is the id, which next() hands out with the values so that callers can tell which
    // record came. The two lists run in parallel, one flag for each column telling whether it is
    // text.
    RowReader(store::Session& session, store::TableBase& table, const ReportSource& source,
              std::vector<std::int64_t> ids)
        : m_columns(source.columns)
        , m_dateFormat(shell::userShortDateFormat()) {
        std::vector<std::string> columns{"T.Id"};
        std::vector<bool> texts{false};
        for (const auto& column : m_columns) {
            columns.push_back(column.sql);
            texts.push_back(column.format == ReportColumn::Format::Text);
        }
        m_rows = std::make_unique<store::OrderedRows>(session, table.definition().file, table.qualifiedName(),
                                                      std::move(columns), std::move(texts), ReadBudget);
        m_rows->setOrder(std::move(ids));
    }

    // False means the end or a failure, which failed() tells apart; id and row are then left as
    // they were.
    bool next(std::int64_t& id, ReportRow& row) {
        if (!m_rows->next()) {
            return false;
        }
        id = m_rows->integer(0);
        // Sized on each call because printPages() moves the row away after using it.
        row.resize(m_columns.size());
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            // The id takes the first place in the query, so the report's column i is the query's
            // column i + 1.
            row[i] = value(i, i + 1);
        }
        return true;
    }
    bool failed() const { return m_rows->failed(); }

private:
    std::string value(std::size_t column, std::size_t index) const {
        switch (m_columns[column].format) {
        case ReportColumn::Format::Text:
            return std::string(m_rows->text(index));
        case ReportColumn::Format::Number:
            return std::to_string(m_rows->integer(index));
        case ReportColumn::Format::Date:
            return shell::shortDate(static_cast<store::DayNumber>(m_rows->integer(index)), m_dateFormat);
        }
        return {};
    }

    std::vector<ReportColumn> m_columns;
    std::string m_dateFormat;
    std::unique_ptr<store::OrderedRows> m_rows;
};

// Where the progress key of a read runs from and to.
std::optional<KeyPosition> keyRange(store::Session& session, const std::string& table,
                                    const ProgressKey& key) {
    store::Statement range(session.connection(),
                           "SELECT min(" + key.sql + "), max(" + key.sql + ") FROM " + table + " AS T");
    // min() and max() over an empty table still give a row, with nulls in it; there is then no
    // range to measure progress against.
    if (!range.valid() || range.step() != SQLITE_ROW || range.isNull(0)) {
        return std::nullopt;
    }
    // Column 0 holds the smallest key and column 1 the largest. A descending read begins at the
    // largest, so the two change places.
    const int first = key.descending ? 1 : 0;
    if (key.text) {
        return KeyPosition::ofTexts(range.textView(first), range.textView(1 - first));
    }
    return KeyPosition::ofNumbers(range.integer(first), range.integer(1 - first));
}

// While it lives, a long sort of the store's asks now and then whether to go on, and stops when not.
class SortWatch final {
public:
    // The function is held by reference and must outlive the watch. A connection has a single
    // progress handler, so two watches on one connection must not overlap, and a copy would remove
    // the handler too early.
    SortWatch(sqlite3* db, const std::function<bool()>& keepGoing)
        : m_db(db)
        , m_keepGoing(keepGoing) {
        sqlite3_progress_handler(m_db, 10000, &SortWatch::check, this);
    }
    ~SortWatch() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    SortWatch(const SortWatch&) = delete;
    SortWatch& operator=(const SortWatch&) = delete;

private:
    // SQLite calls this from inside a step; a result other than 0 interrupts the statement, and
    // step() then returns an error code instead of SQLITE_DONE.
    static int check(void* watch) { return static_cast<SortWatch*>(watch)->m_keepGoing() ? 0 : 1; }

    sqlite3* m_db;
    const std::function<bool()>& m_keepGoing;
};

} // namespace

// The key is an index into the table's keys; at() throws for one out of range, a negative one
// included.
OrderedRead keyOrderRead(const store::TableDefinition& table, int key) {
    const auto& definition = table.keys.at(static_cast<std::size_t>(key));
    OrderedRead read;
    read.where = store::excludesEmptyCondition(table, definition, "T.");
    // readOrder() writes ORDER BY itself, so the leading words are cut from the clause, which has
    // to begin with exactly these ten characters.
    read.orderBy =
        store::orderByClause(table, definition, false, "T.").substr(std::string(" ORDER BY ").size());
    return read;
}

// Progress follows the key's first component alone, so it stands still across records that share
// that value.
ProgressKey keyProgress(const store::TableDefinition& table, int key) {
    const auto& component = table.keys.at(static_cast<std::size_t>(key)).components.front();
    return {.sql = store::keyExpression(table, component, "T."),
            .descending = component.descending,
            .text = table.column(component.column).kind == store::ColumnKind::Text};
}

ReportDocument::ReportDocument(ReportLayout layout, ReportSource source)
    : m_layout(std::move(layout))
    , m_source(std::move(source)) {}

store::TableBase& ReportDocument::tableOf(store::Session& session) const {
    if (m_source.table == ReportTable::Categories) {
        return session.categories();
    }
    return session.locations();
}

// Decides between one pass and two in build(): without a wrapping box each detail has the layout's
// fixed height, and pages can be broken while the ids are read.
bool ReportDocument::hasTextBlocks() const {
    const auto& boxes = m_layout.detail.boxes;
    return std::any_of(boxes.begin(), boxes.end(), [](const ReportBox& box) { return box.wraps; });
}

void ReportDocument::readFailed(store::Session& session) const {
    const auto& table = tableOf(session);
    session.errors().raise(shell::msg::RecordRetrievalError,
                           {.file = m_source.messageFile.empty() ? table.messageName() : m_source.messageFile,
                            .errorText = store::errorMessage(session.connection())});
}

ReportDocument::Outcome ReportDocument::build(store::Session& session, const TextMeasure& measure,
                                              const BuildHooks& hooks) {
    m_ids.clear();
    // The first page starts at record 0 even if no record follows. Each later entry is the index
    // in m_ids of the record that opens a page.
    m_pageStarts.assign(1, 0);
    auto& table = tableOf(session);
    store::TableUse use(table);
    if (!table.ensureOpen()) {
        return Outcome::Failed;
    }
    // Orders without regard to letter case on fields without a folded key column fold as they sort.
    (void)registerFilterFunctions(session.connection());
    if (!hasTextBlocks()) {
        return readOrder(session, hooks, true);
    }
    // Where a record's text block may grow its detail, the records are read to measure them.
    const auto outcome = readOrder(session, hooks, false);
    if (outcome != Outcome::Complete) {
        // No page breaks were set for these ids, so they are dropped; otherwise they would all
        // count as belonging to the first page.
        m_ids.clear();
        return outcome;
    }
    return placeTextBlocks(session, measure, hooks);
}

ReportDocument::Outcome ReportDocument::readOrder(store::Session& session, const BuildHooks& hooks,
                                                  bool placeRows) {
    // A hook that is not set means go on. The function is a named local because SortWatch keeps a
    // reference to it.
    const std::function<bool()> keepGoing = [&hooks] { return !hooks.keepGoing || hooks.keepGoing(); };
    auto& table = tableOf(session);
    const auto tableName = table.qualifiedName();
    std::optional<KeyPosition> position;
    if (m_source.progressKey && placeRows) {
        // Only needed when rows are placed, as progress is not reported otherwise. The range
        // covers the whole table, without the reads' conditions.
        position = keyRange(session, tableName, *m_source.progressKey);
    }
    PageBreaks breaks(m_layout.detailRoom());
    // Declared outside the loop so that the figure carries over from one read to the next.
    double done = 0;
    for (const auto& read : m_source.reads) {
        if (!keepGoing()) {
            return Outcome::Stopped;
        }
        std::string sql = "SELECT T.Id";
        if (position) {
            // The key becomes column 1 of the result, where the progress step below reads it.
            sql += ", " + m_source.progressKey->sql;
        }
        sql += " FROM " + tableName + " AS T " + read.join;
        if (!read.where.empty()) {
            sql += " WHERE (" + read.where + ")";
        }
        sql += " ORDER BY " + read.orderBy;
        store::Statement statement(session.connection(), sql);
        if (!statement.valid()) {
            readFailed(session);
            return Outcome::Failed;
        }
        statement.bindAll(read.parameters);
        // Rows may be long in coming while the store sorts, and the check inside the loop cannot
        // run until one arrives. The watch covers that wait.
        const SortWatch watch(session.connection(), keepGoing);
        int rc = SQLITE_ROW;
        while ((rc = statement.step()) == SQLITE_ROW) {
            m_ids.push_back(statement.integer(0));
            if (placeRows && breaks.add(m_layout.detail.height)) {
                // The id is already in the list, so its index is size - 1: if the 41st record
                // opens the second page, 40 is noted.
                m_pageStarts.push_back(m_ids.size() - 1);
            }
            // The count runs on across the reads, so the checks come at records 256, 512 and so on
            // of the whole report.
            if (m_ids.size() % CheckEvery != 0) {
                continue;
            }
            if (!keepGoing()) {
                return Outcome::Stopped;
            }
            if (position) {
                // Taking the larger value keeps the progress from falling back when a later read
                // starts again at a lower key.
                done = std::max(done, m_source.progressKey->text ? position->at(statement.textView(1))
                                                                 : position->at(statement.integer(1)));
            }
            if (placeRows && hooks.progress) {
                hooks.progress(m_ids.size(), done);
            }
        }
        if (rc != SQLITE_DONE) {
            // An interrupted step looks like a failed one, so the hook is asked again to tell them
            // apart. It must keep answering no once it has done so, or the stop is reported as a
            // read error.
            if (!keepGoing()) { // the sort was stopped on purpose
                return Outcome::Stopped;
            }
            readFailed(session);
            return Outcome::Failed;
        }
    }
    // Brings the progress to its end, also for a report with fewer than 256 records or none.
    if (placeRows && hooks.progress) {
        hooks.progress(m_ids.size(), 1.0);
    }
    return Outcome::Complete;
}

ReportDocument::Outcome ReportDocument::placeTextBlocks(store::Session& session, const TextMeasure& measure,
                                                        const BuildHooks& hooks) {
    // The list is built anew from the records that are really read, so that ids and page starts
    // agree even if a record has gone since the first pass. The old list stays whole for its size,
    // which the progress needs.
    const auto ids = std::move(m_ids);
    m_ids.clear();
    m_ids.reserve(ids.size());
    RowReader reader(session, tableOf(session), m_source, ids);
    const ReportPaginator paginator(m_layout, measure);
    PageBreaks breaks(m_layout.detailRoom());
    std::int64_t id = 0;
    ReportRow row;
    while (reader.next(id, row)) {
        if (hooks.keepGoing && !hooks.keepGoing()) {
            return Outcome::Stopped;
        }
        if (breaks.add(paginator.detailHeight(row))) {
            // Here the id is added after the break is noted, so the index is size, not size - 1 as
            // in readOrder().
            m_pageStarts.push_back(m_ids.size());
        }
        m_ids.push_back(id);
        if (hooks.progress) {
            // With 50 of 200 records placed this is 0.25. The divisor cannot be 0, as a record has
            // been read.
            hooks.progress(m_ids.size(), static_cast<double>(m_ids.size()) / static_cast<double>(ids.size()));
        }
    }
    if (reader.failed()) {
        if (hooks.keepGoing && !hooks.keepGoing()) {
            return Outcome::Stopped;
        }
        readFailed(session);
        return Outcome::Failed;
    }
    return Outcome::Complete;
}

// Pages count from 0 and last is included. A range that is reversed or goes past the end sends
// nothing and still returns true.
bool ReportDocument::printPages(store::Session& session, const TextMeasure& measure, std::size_t first,
                                std::size_t last, const PageStream::Sink& sink) const {
    if (first > last || last >= pageCount()) {
        return true;
    }
    // A page ends where the next begins, and the last one with the ids: with starts 0, 40 and 80
    // and 100 ids, page 1 holds 40 to 79 and page 2 holds 80 to 99.
    const auto pageEnd = [this](std::size_t page) {
        return page + 1 < pageCount() ? m_pageStarts[page + 1] : m_ids.size();
    };
    auto& table = tableOf(session);
    store::TableUse use(table);
    if (!table.ensureOpen()) {
        return false;
    }
    const auto begin = m_pageStarts[first];
    const auto end = pageEnd(last);
    RowReader reader(session, table, m_source,
                     std::vector<std::int64_t>(m_ids.begin() + static_cast<std::ptrdiff_t>(begin),
                                               m_ids.begin() + static_cast<std::ptrdiff_t>(end)));
    const ReportPaginator paginator(m_layout, measure);
    std::vector<ReportRow> rows;
    // Counts in m_ids as a whole, not in the part given to the reader, so that it compares with
    // the page starts.
    std::size_t index = begin;
    std::int64_t id = 0;
    ReportRow row;
    // One row is always read ahead, as only its id shows which page it belongs to.
    bool more = reader.next(id, row);
    for (std::size_t page = first; page <= last; ++page) {
        rows.clear();
        const auto stop = pageEnd(page);
        // The rows come in the order of the ids; a deleted record's id is passed over.
        while (more) {
            // With ids 7, 8, 9 and record 8 deleted, the row after 7 carries id 9, and the index
            // steps over 8 to reach it.
            while (index < end && m_ids[index] != id) {
                ++index;
            }
            // The row belongs to a later page. It stays in id and row, and the next turn of the
            // page loop takes it up without reading again.
            if (index >= stop) {
                break;
            }
            rows.push_back(std::move(row));
            ++index;
            more = reader.next(id, row);
        }
        // The page start is the record's place in the order built, so deleted records do not shift
        // it. A sink that returns false ends the printing without an error message.
        if (!sink(paginator.composePage(static_cast<int>(page) + 1, m_pageStarts[page], rows))) {
            return false;
        }
    }
    // A failed read ends the rows just as the last record does, so it has to be asked for here.
    if (reader.failed()) {
        readFailed(session);
        return false;
    }
    return true;
}

PrintedPage ReportDocument::page(store::Session& session, const TextMeasure& measure,
                                 std::size_t index) const {
    PrintedPage printed;
    const bool read = printPages(session, measure, index, index, [&printed](PrintedPage&& page) {
        printed = std::move(page);
        return true;
    });
    // The caller gets a composed page in every case: after a failed read, for an index past the
    // end, or when nothing was printed, it is one without records.
    if (!read || printed.texts.empty()) {
        printed = ReportPaginator(m_layout, measure).composePage(static_cast<int>(index) + 1, 0, {});
    }
    return printed;
}

} // namespace qv::reports
