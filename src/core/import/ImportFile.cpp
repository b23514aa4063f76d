#include "import/ImportFile.h"

#include "import/CommaDelimitedReader.h"
#include "import/HtmlReader.h"
#include "import/LineFile.h"
#include "import/TextReader.h"
#include "locations/KeywordDefault.h"
#include "shell/Text.h"
#include "store/BulkInsert.h"
#include "store/Sqlite.h"
#include "store/Table.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

namespace qv::import {
namespace {

// A batch that the store builds the keys for when it commits (one large next to the table, see
// store::BulkInsert) runs on to this many locations: building them again pays only for many. A
// bookmark file of this many links into an empty table is one transaction.
constexpr long BulkBatchAdds = 100000;
// Between two batches the run leaves the write lock free for a moment, long enough for a writer
// that waits for it to take it (store::Session looks at a lock held by another user every 2 ms).
constexpr auto GapBetweenBatches = std::chrono::milliseconds(5);

char kindLetter(const std::string& kind) {
    return kind.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(kind.front())));
}

} // namespace

ImportFile::ImportFile(store::Session& session, ImportSettings settings, ImportHooks hooks)
    : m_session(session)
    , m_settings(std::move(settings))
    , m_hooks(std::move(hooks))
    , m_categories(session, m_settings.method, m_settings.selectedCategory, m_hooks.asker)
    // The user's answer may add a category from the dialog: no write lock may be held while asking.
    , m_batched(!m_categories.asksUser())
    , m_holdsInserts(m_batched && kindLetter(m_settings.kind) == 'H') {}

ImportFile::~ImportFile() = default;

std::string ImportFile::countText(long added) {
    return std::to_string(added) + " URL(s) imported.";
}

std::string ImportFile::completionText(long added, long alreadyStored) {
    const std::string count = countText(added);
    return alreadyStored == 0 ? count : count + " (" + std::to_string(alreadyStored) + " already stored)";
}

ImportOutcome ImportFile::run() {
    shell::ProcedureScope procedure(m_session.errors(), ProcedureName);
    LineFile lines;
    const auto opened = lines.open(m_settings.fileName);
    if (opened != LineFile::OpenResult::Ok) {
        reportUnreadable(opened == LineFile::OpenResult::CreateFailed, lines.errorNumber());
        return {ImportOutcome::Status::Failed, 0};
    }
    store::TableUse locationsUse(m_session.locations());
    store::TableUse categoriesUse(m_session.categories());
    // After the first batch the keys stay live, but the page cache stays large for the whole run.
    const store::LargeWrites largeWrites(m_session.locations());
    m_bulk.emplace(m_session.locations());
    const bool complete = readLines(lines);
    if (!m_failed) {
        insertHeld();
    }
    (void)commitBatch();
    m_bulk.reset();
    reportLongLines(lines);
    finish();
    ImportOutcome outcome;
    outcome.added = m_added;
    outcome.alreadyStored = m_alreadyStored;
    outcome.status = m_failed   ? ImportOutcome::Status::Failed
                     : complete ? ImportOutcome::Status::Finished
                                : ImportOutcome::Status::Cancelled;
    return outcome;
}

// The framework's message for the file, as an error the import window reports and stays open after:
// a file that cannot be read (a folder, say) is no reason to end the program.
void ImportFile::reportUnreadable(bool creating, int errorNumber) {
    const int message = creating ? shell::msg::FileCreationError : shell::msg::FileAccessError;
    const shell::MessageArgs args{
        .file = LinesFileName, .errorText = std::strerror(errorNumber), .errorCode = errorNumber};
    const auto* definition = shell::findMessage(message);
    m_session.errors().show(
        {.caption = definition->title,
         .text = shell::expandPlaceholders(definition->text, args, m_session.errors().currentProcedure()),
         .icon = shell::MessageIcon::Exclamation,
         .buttons = shell::MessageButtons::Ok,
         .defaultAnswer = shell::MessageAnswer::Ok});
}

std::unique_ptr<FormatReader> ImportFile::makeReader() {
    LocationSink& sink = *this;
    switch (kindLetter(m_settings.kind)) {
    case 'H':
        return std::make_unique<HtmlReader>(m_guess, sink);
    case 'C':
        return std::make_unique<CommaDelimitedReader>(m_guess, sink);
    case 'A':
        return std::make_unique<TextReader>(sink);
    default:
        return nullptr; // an unknown kind passes over every line
    }
}

// False when the run was cancelled, or a batch could not be framed or stored (m_failed).
bool ImportFile::readLines(LineFile& lines) {
    const auto reader = makeReader();
    reportProgress(lines);
    std::string line;
    while (lines.next(line)) {
        if (m_hooks.cancelRequested && m_hooks.cancelRequested()) {
            return false;
        }
        if (batchIsFull() && !commitBatch()) {
            return false;
        }
        if (!beginBatch()) {
            return false;
        }
        if (reader) {
            reader->readLine(line);
        }
        reportProgress(lines);
    }
    if (reader) {
        reader->finish();
    }
    return true;
}

void ImportFile::reportProgress(const LineFile& lines) {
    const ImportProgress progress{lines.bytesRead(), lines.size()};
    if (m_hooks.progress && progress.percent() != m_lastPercent) {
        m_lastPercent = progress.percent();
        m_hooks.progress(progress);
    }
}

bool ImportFile::beginBatch() {
    if (!m_batched || m_session.inTransaction()) {
        return true;
    }
    m_pendingAdds = m_pendingWrites = 0;
    m_batchStarted = std::chrono::steady_clock::now();
    m_failed = !m_session.begin(std::chrono::seconds(10), m_session.locations().messageName());
    return !m_failed;
}

bool ImportFile::batchIsFull() const {
    if (!m_batched || !m_session.inTransaction()) {
        return false;
    }
    if (m_hooks.batchWrites > 0 && m_pendingWrites >= m_hooks.batchWrites) {
        return true;
    }
    if (m_hooks.batchTime.count() <= 0) {
        return false;
    }
    if (m_session.keysDropped()) {
        return m_pendingAdds >= BulkBatchAdds;
    }
    return std::chrono::steady_clock::now() - m_batchStarted >= m_hooks.batchTime;
}

// A location held for the line after it stays held: it goes into the next batch together with the
// description that line may hold, so that a stopped run never leaves half a record.
bool ImportFile::commitBatch() {
    if (!m_batched || !m_session.inTransaction()) {
        return true;
    }
    if (m_session.commit()) {
        m_pendingAdds = m_pendingWrites = 0;
        // Only the first batch may have the store build the keys at its commit; after it the table
        // is large next to a batch, and building every key again for each would cost more.
        m_bulk.reset();
        std::this_thread::sleep_for(GapBetweenBatches);
        return true;
    }
    // The batch was rolled back: what it added is not there.
    m_added -= m_pendingAdds;
    m_pendingAdds = m_pendingWrites = 0;
    m_lastAdded.reset();
    m_held.reset();
    m_failed = true;
    m_session.errors().raise(shell::msg::RecordInsertError,
                             {.file = m_session.locations().messageName(),
                              .errorText = store::errorMessage(m_session.connection())});
    return false;
}

std::string ImportFile::longLinesText(const std::vector<std::uint64_t>& lines, std::size_t limit,
                                      const std::string& fileName) {
    constexpr std::size_t Named = 10;
    std::string numbers;
    for (std::size_t i = 0; i < lines.size() && i < Named; ++i) {
        const bool last = i + 1 == lines.size();
        numbers += (i == 0 ? "" : last ? " and " : ", ") + std::to_string(lines[i]);
    }
    if (lines.size() > Named) {
        numbers += " and " + std::to_string(lines.size() - Named) + " more";
    }
    const std::string size = std::to_string(limit / (1024 * 1024)) + " MB";
    return lines.size() == 1
               ? "Line " + numbers + " of " + fileName + " is longer than " + size + " and was passed over."
               : "Lines " + numbers + " of " + fileName + " are longer than " + size +
                     " and were passed over.";
}

void ImportFile::reportLongLines(const LineFile& lines) {
    if (lines.longLines().empty()) {
        return;
    }
    m_session.errors().show({.caption = "Line Too Long",
                             .text = longLinesText(lines.longLines(), lines.lineLimit(), m_settings.fileName),
                             .icon = shell::MessageIcon::Exclamation});
}

// Nothing added and nothing found says nothing; a run whose links were all stored already says so.
void ImportFile::finish() {
    if ((m_added > 0 || m_alreadyStored > 0) && m_hooks.showCompletion) {
        m_session.errors().show({.caption = "Complete", .text = completionText(m_added, m_alreadyStored)});
    }
    if (m_hooks.refreshNotice) {
        m_hooks.refreshNotice();
    }
}

AddResult ImportFile::addLocation(store::LocationsRecord& record) {
    insertHeld();
    record.Category = m_categories.determine(m_guess, record);
    ++m_pendingWrites; // the category may have been added
    record.Keyword = locations::defaultKeyword(record.Location.str());
    if (record.Location.str().starts_with('#')) {
        return AddResult::EndOfLine;
    }
    record.OriginalFilename = m_settings.fileName;
    if (m_holdsInserts) {
        m_held = std::move(record);
        return AddResult::Added;
    }
    return insert(record);
}

AddResult ImportFile::insert(store::LocationsRecord& record) {
    if (const auto result = m_session.locations().tryInsert(record); result != store::StoreResult::Ok) {
        m_alreadyStored += result == store::StoreResult::Duplicate ? 1 : 0;
        m_lastAdded.reset();
        return AddResult::NotAdded;
    }
    ++m_added;
    ++m_pendingAdds;
    m_lastAdded = record;
    return AddResult::Added;
}

void ImportFile::insertHeld() {
    if (m_held) {
        (void)insert(*m_held);
        m_held.reset();
    }
}

void ImportFile::forgetLastAdded() {
    insertHeld();
    m_lastAdded.reset();
}

void ImportFile::describeLastAdded(std::string_view siteInfo) {
    if (m_held) {
        m_held->SiteInfo = siteInfo;
        return;
    }
    m_lastAdded->SiteInfo = siteInfo;
    m_lastAdded->OriginalFilename = m_settings.fileName;
    ++m_pendingWrites;
    (void)m_session.locations().update(*m_lastAdded);
}

} // namespace qv::import
