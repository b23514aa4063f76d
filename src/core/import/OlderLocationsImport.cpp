/*
 * Copies locations out of a TPS file into the store. A run resolves the file name, opens the file,
 * takes the first table with a top-level "Location" field and passes its records one by one to the
 * insert, which sorts each into added, duplicate or unknown category. The reportEach hook decides
 * the course: when set, the store's reporting insert is used record by record; when clear,
 * categories are checked beforehand and everything goes into one transaction. Failures met before
 * copying starts leave through one function that shows the message and marks the outcome.
 */
#include "import/OlderLocationsImport.h"

#include "shell/Text.h"
#include "store/BulkInsert.h"
#include "store/Sqlite.h"
#include "store/Table.h"
#include "tps/TpsFile.h"

#include <algorithm>
#include <optional>

namespace qv::import {
namespace {

// Where the copied fields lie in the older table; -1 for a field it does not have.
struct OlderFields {
    int location = -1;
    int description = -1;
    int category = -1;
    int rating = -1;
    int keyword = -1;
};

// Turns a field's index in the table into its position among the top-level fields, which is how a
// record's values are indexed here. A field that is not top-level gives nullopt.
std::optional<std::size_t> topLevelPosition(const tps::TableInfo& table, std::string_view name) {
    const int field = table.findField(name);
    const auto topLevel = table.topLevelFields();
    for (std::size_t i = 0; i < topLevel.size(); ++i) {
        if (topLevel[i] == field) {
            return i;
        }
    }
    return std::nullopt;
}

int positionOf(const tps::TableInfo& table, std::string_view name) {
    const auto position = topLevelPosition(table, name);
    return position ? static_cast<int>(*position) : -1;
}

// A field the older table lacks reads as empty text, so callers need not test for -1.
std::string textAt(const tps::Record& record, int position) {
    return position < 0 ? std::string() : record.fields[static_cast<std::size_t>(position)].text();
}

} // namespace

OlderLocationsImport::OlderLocationsImport(store::Session& session, std::filesystem::path file,
                                           OlderImportHooks hooks)
    : m_session(session)
    , m_file(std::move(file))
    , m_hooks(std::move(hooks)) {}

std::string OlderLocationsImport::summary(const OlderImportOutcome& outcome) {
    return std::to_string(outcome.added) + " added, " + std::to_string(outcome.duplicates) + " duplicates, " +
           std::to_string(outcome.unknownCategory) + " with an unknown category";
}

// "/home/me/url_l.tps" becomes "/home/me/URL_L.TPS"; a name without a slash is upper-cased whole.
std::string OlderLocationsImport::shownName(const std::string& typed) {
    const auto slash = typed.find_last_of('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return typed.substr(0, name) + shell::toUpper(typed.substr(name));
}

// An exact match wins over one that differs in case; among several of the latter, the first the
// folder listing yields is taken. A folder that cannot be listed gives no entries, and the name
// comes back unchanged for the caller to find missing. A bare name is searched for in the current
// folder and returned bare, without "./".
std::filesystem::path OlderLocationsImport::existingFile(const std::filesystem::path& name) {
    std::error_code error;
    if (std::filesystem::exists(name, error)) {
        return name;
    }
    const auto folder = name.has_parent_path() ? name.parent_path() : std::filesystem::path(".");
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (shell::equalsIgnoringCase(entry.path().filename().string(), name.filename().string())) {
            return name.has_parent_path() ? folder / entry.path().filename() : entry.path().filename();
        }
    }
    return name;
}

OlderImportOutcome OlderLocationsImport::run() {
    shell::ProcedureScope procedure(m_session.errors(), ProcedureName);
    OlderImportOutcome outcome;
    const auto file = existingFile(m_file);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return fail(outcome, "File Not Found",
                    "The file " + m_file.string() + " was not found. Nothing was imported.");
    }
    const auto opened = tps::TpsFile::open(file);
    if (!opened) {
        return fail(outcome, "Cannot Import", opened.error().text + ". Nothing was imported.");
    }
    for (const auto& table : opened.value()->tables()) {
        if (topLevelPosition(table, "Location")) {
            copyRecords(*opened.value(), table, outcome);
            return outcome;
        }
    }
    return fail(outcome, "Cannot Import",
                file.string() + " holds no locations of an older Quorvane database.");
}

// Returns the outcome it was given, so that a caller can show the message and leave in one
// statement. The counts stay as they are.
OlderImportOutcome& OlderLocationsImport::fail(OlderImportOutcome& outcome, const std::string& caption,
                                               const std::string& text) {
    m_session.errors().show({.caption = caption, .text = text, .icon = shell::MessageIcon::Exclamation});
    outcome.status = OlderImportOutcome::Status::Failed;
    return outcome;
}

void OlderLocationsImport::copyRecords(const tps::TpsFile& file, const tps::TableInfo& table,
                                       OlderImportOutcome& outcome) {
    const OlderFields fields{positionOf(table, "Location"), positionOf(table, "Description"),
                             positionOf(table, "Category"), positionOf(table, "Rating"),
                             positionOf(table, "Keyword")};
    store::TableUse locationsUse(m_session.locations());
    store::TableUse categoriesUse(m_session.categories());
    // Counted only, the records go in one transaction. Reported, each goes on its own, so that no
    // write lock is held while a message waits for the user.
    std::optional<store::BulkInsert> bulk;
    // Declared after the bulk insert and therefore destroyed before it: on every way out the
    // transaction ends while the bulk insert still exists.
    std::optional<store::Transaction> transaction;
    if (!m_hooks.reportEach) {
        bulk.emplace(m_session.locations());
        transaction.emplace(m_session, std::chrono::seconds(10), m_session.locations().messageName());
        if (!transaction->active()) {
            outcome.status = OlderImportOutcome::Status::Failed;
            return;
        }
    }
    auto reader = file.records(table);
    tps::Record older;
    std::int64_t done = 0;
    const auto total = static_cast<std::int64_t>(table.recordCount);
    for (;;) {
        // Asked before the next record is read, so a cancel never drops a record halfway. Leaving
        // by break rather than return matters: the commit below still has to run.
        if (m_hooks.cancelRequested && m_hooks.cancelRequested()) {
            outcome.status = OlderImportOutcome::Status::Cancelled;
            break;
        }
        // False both at the end of the table and at damage; reader.error() tells the two apart
        // after the loop.
        if (!reader.next(older)) {
            break;
        }
        store::LocationsRecord record;
        record.Location = textAt(older, fields.location);
        record.Description = textAt(older, fields.description);
        record.Category = textAt(older, fields.category);
        if (fields.rating >= 0) {
            // Limited while still 64 bits wide, so that a large number ends at the bound instead
            // of wrapping when narrowed: 250 becomes 99 and -120 becomes -99.
            record.Rating = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                tps::wholeNumber(older.fields[static_cast<std::size_t>(fields.rating)]), -99, 99));
        }
        record.Keyword = textAt(older, fields.keyword);
        // Duplicates and unknown categories return true and the copy goes on; only a store failure
        // ends it, without reaching the commit.
        if (!insert(record, outcome)) {
            outcome.status = OlderImportOutcome::Status::Failed;
            return;
        }
        if (m_hooks.progress) {
            m_hooks.progress(++done, total);
        }
    }
    // What was added before a cancel, or before damage further on in the file, stays added.
    if (transaction && !transaction->commit()) {
        // None of the records counted so far were kept, so the count must not claim them.
        outcome.added = 0;
        m_session.errors().raise(shell::msg::RecordInsertError,
                                 {.file = m_session.locations().messageName(),
                                  .errorText = store::errorMessage(m_session.connection())});
        outcome.status = OlderImportOutcome::Status::Failed;
        return;
    }
    // Comes after the commit, so the message does not wait for the user with the transaction open,
    // and what it says about the earlier locations holds. The outcome is Failed although its added
    // count may be above zero.
    if (reader.error()) {
        (void)fail(outcome, "Cannot Import",
                   reader.error()->text + ". The locations before the damage were imported.");
    }
}

// False when the store failed (its message has been shown).
bool OlderLocationsImport::insert(store::LocationsRecord& record, OlderImportOutcome& outcome) {
    // Without reporting, a record whose category is not stored is counted here and never reaches
    // the insert. With reporting, the record goes to the insert regardless, and a refusal comes
    // back as Refused below.
    if (!m_hooks.reportEach && !categoryExists(record)) {
        ++outcome.unknownCategory;
        return true;
    }
    auto& locations = m_session.locations();
    switch (m_hooks.reportEach ? locations.insert(record) : locations.tryInsert(record)) {
    case store::StoreResult::Ok:
        ++outcome.added;
        return true;
    case store::StoreResult::Duplicate:
        ++outcome.duplicates;
        return true;
    case store::StoreResult::Refused:
        ++outcome.unknownCategory;
        return true;
    default:
        return false;
    }
}

bool OlderLocationsImport::categoryExists(const store::LocationsRecord& record) {
    store::CategoriesRecord wanted;
    wanted.Category = record.Category;
    store::CategoriesRecord found;
    // Looks the category up by its key. Any result other than Ok counts as not existing, so the
    // record is then passed over.
    return m_session.categories().fetch(store::CategoriesKeys::K_Category, wanted, found) ==
           store::StoreResult::Ok;
}

} // namespace qv::import
