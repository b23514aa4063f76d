/*
 * Stores the links that ClipboardScanner finds in copied text as location records, in batches of
 * one transaction each. addLinks pulls one link at a time, fills a record and hands it to add,
 * which inserts it and raises both the total and the pending count. commitBatch then makes the
 * batch permanent, or takes the pending count off the total again.
 */
#include "import/ClipboardImport.h"

#include "import/CategoryDetermination.h"
#include "import/ClipboardScanner.h"
#include "import/ImportSettings.h"
#include "locations/KeywordDefault.h"
#include "shell/Dates.h"
#include "shell/ErrorManager.h"
#include "shell/Text.h"
#include "store/Sqlite.h"
#include "store/Table.h"

#include <chrono>

namespace qv::import {
namespace {

constexpr std::size_t StatusWidth = 80;
constexpr std::size_t DescriptionWidth = 255;
// Locations per transaction: a long copied list is stored in a few writes, and other writers wait
// for one batch at most.
constexpr long BatchSize = 500;

// In UTF-8 the bytes after a character's first have the top bits 10: 0xA9 & 0xC0 is 0x80, while
// the lead byte 0xC3 gives 0xC0.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

ClipboardImport::ClipboardImport(store::Session& session, const shell::Clock& clock, long added,
                                 ClipboardImportHooks hooks)
    : m_session(session)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
    , m_added(added) {}

std::string_view ClipboardImport::scannedPart(std::string_view text) {
    if (text.size() <= ScanLimit) {
        return text;
    }
    // The text is longer than the limit here, so text[end] exists. If "é" (C3 A9) straddles the
    // limit, end steps back onto C3, and the character is left out whole.
    std::size_t end = ScanLimit;
    while (end > 0 && isContinuationByte(text[end])) {
        --end;
    }
    return text.substr(0, end);
}

std::string ClipboardImport::statusText(long added, std::string_view location) {
    return shell::cutToWidth("Added " + std::to_string(added) + ":  " + std::string(location), StatusWidth);
}

std::string ClipboardImport::defaultDescription(shell::LocalDateTime now, std::string_view location) {
    std::string date;
    // A day with no civil date leaves the date empty; the time and address still follow.
    if (const auto civil = shell::civilDate(now.day)) {
        date = shell::monthName(civil->month).substr(0, 3) + " " + std::to_string(civil->day) + "," +
               std::to_string(civil->year);
    }
    return shell::cutToWidth("Added from clipboard " + date + " " + shell::statusTimeText(now.time) + " " +
                                 std::string(location),
                             DescriptionWidth);
}

long ClipboardImport::addLinks(std::string_view text) {
    shell::ProcedureScope procedure(m_session.errors(), ProcedureName);
    store::TableUse locationsUse(m_session.locations());
    store::TableUse categoriesUse(m_session.categories());
    CategoryDetermination categories(m_session, MakeBestGuess, {}, nullptr);
    ClipboardScanner scanner(scannedPart(text));
    // Cancelling only ends the loop; the batch added so far is still committed below.
    while (!(m_hooks.cancelRequested && m_hooks.cancelRequested())) {
        auto link = scanner.next();
        if (!link) {
            break;
        }
        // Begun only once a link is in hand, so text without links opens no transaction, and
        // before the category is determined, so that a category added for the link belongs to the
        // same batch.
        if (!m_session.inTransaction() &&
            !m_session.begin(std::chrono::seconds(10), m_session.locations().messageName())) {
            break;
        }
        store::LocationsRecord record;
        record.Location = link->location;
        record.Description = link->description;
        record.SiteInfo = link->siteInfo;
        record.Category = categories.determine(link->category, record);
        record.Keyword = locations::defaultKeyword(record.Location.str());
        if (record.Description.str().empty()) {
            record.Description = defaultDescription(m_clock.now(), record.Location.str());
        }
        // Only inserted records count towards the batch, not duplicates. A failed commit ends the
        // scan.
        if (add(record) && m_pending >= BatchSize && !commitBatch()) {
            break;
        }
    }
    (void)commitBatch();
    return m_added;
}

bool ClipboardImport::add(store::LocationsRecord& record) {
    if (m_session.locations().tryInsert(record) != store::StoreResult::Ok) {
        return false;
    }
    ++m_added;
    ++m_pending;
    // Called before the batch is committed, so the count given here can drop again if the commit
    // fails.
    if (m_hooks.added) {
        m_hooks.added(m_added, record.Location.str());
    }
    return true;
}

// A batch that cannot be stored is rolled back: what it added is not there.
bool ClipboardImport::commitBatch() {
    if (!m_session.inTransaction()) {
        return true;
    }
    // Reset on both outcomes, so the next batch counts from zero. With 700 added and 200 of them
    // pending, a failed commit leaves 500.
    const long pending = std::exchange(m_pending, 0);
    if (m_session.commit()) {
        return true;
    }
    m_added -= pending;
    m_session.errors().raise(shell::msg::RecordInsertError,
                             {.file = m_session.locations().messageName(),
                              .errorText = store::errorMessage(m_session.connection())});
    return false;
}

} // namespace qv::import
