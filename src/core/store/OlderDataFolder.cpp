/*
 * Copies a folder's older TPS data files into new SQLite files and swaps the two sets by renaming.
 * copy() takes hold of the folder, opens each older file and matches its tables to the store's,
 * then fills new files in a staging folder through a Session of their own, with RowCopier moving
 * the rows. The swap is handed to FolderReplacement as a list of steps that starts only after the
 * rows are committed and the new files stand alone. finishInterrupted() deals with a staging
 * folder that an ended copy left behind.
 */
#include "store/OlderDataFolder.h"

#include "shell/PasswordHash.h"
#include "shell/Text.h"
#include "store/BulkInsert.h"
#include "store/DataFileFormat.h"
#include "store/FolderWork.h"
#include "store/RecordLayout.h"
#include "store/Sqlite.h"
#include "store/Store.h"
#include "store/StoreFileAccess.h"
#include "store/Table.h"
#include "tps/CodePage.h"
#include "tps/TpsFile.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>

namespace qv::store {
namespace {

// The new files are made here, inside the data folder, and the list of them is written into it
// once they are complete.
constexpr const char* StagingFolder = ".quorvane-copy";

// The order matters: olderFiles() lists names in it, and copy() reads, creates and renames files
// in it.
constexpr StoreFile CopiedFiles[] = {StoreFile::Data, StoreFile::Categories, StoreFile::CatHtml,
                                     StoreFile::History};

// None marks an old table with no counterpart in the store; copy() leaves such a table out of both
// the rows and the total.
enum class Target { None, Locations, Configuration, Categories, CatHtml, History };

// Pairs one old table with its destination. Both pointers are borrowed from a TpsFile that the
// `readers` vector in copy() owns, so a Copy may not outlive that vector.
struct Copy {
    const tps::TpsFile* file;
    const tps::TableInfo* table;
    Target target;
};

// Gives the part of the first field's name before the colon, so "URL:Title" yields "URL". Without
// a colon, find() returns npos and the whole name comes back; a table without fields has an empty
// prefix.
std::string prefixOf(const tps::TableInfo& table) {
    if (table.fields.empty()) {
        return {};
    }
    const auto& name = table.fields.front().name;
    return name.substr(0, name.find(':'));
}

// Which of the program's tables an old table is: by its name in URLDATA, which holds two, else by
// the prefix of its fields; a file of one table holds the table the file is named for.
Target targetOf(StoreFile file, const tps::TableInfo& table, std::size_t tablesInFile) {
    // Either match is enough, and case is ignored: a renamed table is still found by its fields'
    // prefix.
    const auto named = [&](const char* name, const char* prefix) {
        return shell::equalsIgnoringCase(table.name, name) ||
               shell::equalsIgnoringCase(prefixOf(table), prefix);
    };
    switch (file) {
    case StoreFile::Data:
        // The table count is not consulted here, unlike in the cases below: a lone table in this
        // file could be either of the two, so one that matches neither gives None.
        return named("Locations", "URL")      ? Target::Locations
               : named("Configuration", "CF") ? Target::Configuration
                                              : Target::None;
    case StoreFile::Categories:
        return named("Categories", "CAT") || tablesInFile == 1 ? Target::Categories : Target::None;
    case StoreFile::CatHtml:
        return named("CatHTML", "HTM") || tablesInFile == 1 ? Target::CatHtml : Target::None;
    case StoreFile::History:
        return named("History", "HIS") || tablesInFile == 1 ? Target::History : Target::None;
    case StoreFile::Older:
        break;
    }
    return Target::None;
}

// These names head the lines that countText() writes, so a change here shows in the text of the
// outcome.
const char* targetName(Target target) {
    switch (target) {
    case Target::Locations:
        return "Locations";
    case Target::Configuration:
        return "Configuration";
    case Target::Categories:
        return "Categories";
    case Target::CatHtml:
        return "Category HTML";
    case Target::History:
        return "History";
    case Target::None:
        break;
    }
    return "";
}

// The start-up password of an older version may be kept in the clear; it comes over as its hash.
void keepPasswordHashed(ConfigurationRecord& record) {
    // A value that is already a hash stays as it is, since hashing it again would make the
    // original password fail to match. An empty value stays empty.
    if (shell::equalsIgnoringCase(record.DataType.str(), "Password") && !record.DataValue.empty() &&
        !shell::isPasswordHash(record.DataValue.str())) {
        if (auto hash = shell::hashPassword(record.DataValue.str())) {
            record.DataValue = *hash;
        }
    }
}

// Copies the rows of one old table, each field and memo to the column of the same name.
class RowCopier final {
public:
    // One copier serves all tables of a copy, so m_done runs on from table to table towards the
    // total of them all. The hooks are held by reference and must outlive the copier.
    RowCopier(const MigrationHooks& hooks, std::int64_t total)
        : m_hooks(hooks)
        , m_total(total) {}

    // Works out once where each column comes from, then reads, converts and writes row by row.
    // False means cancelled, a failed write or a failed read; cancelled() and error() tell which.
    // The caller's transaction decides whether rows written before that are kept.
    template <class R> bool copy(const Copy& source, Table<R>& target, MigrationCount& count) {
        const auto& layout = recordLayout<R>();
        const auto topLevel = source.table->topLevelFields();
        struct Source {
            int field = -1; // position among the record's top-level fields
            int memo = -1;
        };
        // Entry i belongs to both layout.table.columns[i] and layout.fields[i], so those two lists
        // must keep the same order. An entry left at -1 and -1 has no source in the old table.
        std::vector<Source> sources(layout.fields.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const auto& column = layout.table.columns[i].name;
            const int field = source.table->findField(column);
            for (std::size_t p = 0; p < topLevel.size(); ++p) {
                // findField() gives an index among all fields of the table, but a record's values
                // are indexed by top-level position. With top-level fields {0, 3, 4}, field 3
                // becomes position 1; a field that is not at the top level keeps -1.
                sources[i].field = topLevel[p] == field ? static_cast<int>(p) : sources[i].field;
            }
            sources[i].memo = source.table->findMemo(column);
        }
        auto reader = source.file->records(*source.table);
        tps::Record old;
        for (;;) {
            // Asked before the read that finds the end too, so a cancel during the last record
            // still stops the copy.
            if (m_hooks.cancelRequested && m_hooks.cancelRequested()) {
                m_cancelled = true;
                return false;
            }
            if (!reader.next(old)) {
                break;
            }
            // A fresh record for each row: a column without a source keeps its default instead of
            // the value of the row before.
            R record;
            for (std::size_t i = 0; i < sources.size(); ++i) {
                const auto& field = layout.fields[i];
                // A field wins over a memo of the same name. A memo is used only for a text
                // column; an integer column with just a memo to draw on keeps its default.
                if (sources[i].field >= 0) {
                    const auto& value = old.fields[static_cast<std::size_t>(sources[i].field)];
                    field.text ? field.setText(record, value.text())
                               : field.setInteger(record, tps::wholeNumber(value));
                } else if (sources[i].memo >= 0 && field.text) {
                    field.setText(record,
                                  tps::decodeText(old.memos[static_cast<std::size_t>(sources[i].memo)]));
                }
            }
            if constexpr (std::is_same_v<R, ConfigurationRecord>) {
                keepPasswordHashed(record);
            }
            const auto result = target.copyIn(record);
            // A duplicate is left out and counted, and the copy goes on; any other result but Ok
            // ends it.
            if (result != StoreResult::Ok && result != StoreResult::Duplicate) {
                m_error = "the new " + target.messageName() + " could not be written";
                return false;
            }
            ++(result == StoreResult::Ok ? count.copied : count.duplicates);
            if (m_hooks.progress) {
                // Duplicates advance the progress as well, because the total was added up from the
                // old tables' record counts, which include them.
                m_hooks.progress(++m_done, m_total);
            }
        }
        // next() returns false at the end of the table and on a read error alike; only this check
        // keeps a half-read table from passing as complete.
        if (reader.error()) {
            m_error = reader.error()->text;
            return false;
        }
        return true;
    }

    bool cancelled() const { return m_cancelled; }
    const std::string& error() const { return m_error; }

private:
    const MigrationHooks& m_hooks;
    std::int64_t m_total;
    std::int64_t m_done = 0;
    bool m_cancelled = false;
    std::string m_error;
};

// Chooses the table at run time; its type then fixes the record type R of RowCopier::copy(). None
// counts as success because there is nothing to copy.
bool copyInto(Session& session, const Copy& copy, RowCopier& copier, MigrationCount& count) {
    switch (copy.target) {
    case Target::Locations:
        return copier.copy(copy, session.locations(), count);
    case Target::Configuration:
        return copier.copy(copy, session.configuration(), count);
    case Target::Categories:
        return copier.copy(copy, session.categories(), count);
    case Target::CatHtml:
        return copier.copy(copy, session.catHtml(), count);
    case Target::History:
        return copier.copy(copy, session.history(), count);
    case Target::None:
        break;
    }
    return true;
}

// Names the new tables by file, not by what the old file held, so URLDATA.TPS gets both of its
// tables even when the old one had only one of them.
std::vector<TableBase*> tablesOf(Session& session, StoreFile file) {
    switch (file) {
    case StoreFile::Data:
        return {&session.locations(), &session.configuration()};
    case StoreFile::Categories:
        return {&session.categories()};
    case StoreFile::CatHtml:
        return {&session.catHtml()};
    case StoreFile::History:
        return {&session.history()};
    case StoreFile::Older:
        break;
    }
    return {};
}

// The new files are made in a folder of their own: what goes wrong there ends the copy, not the
// program, and is told by the copy's outcome.
class StagingReporter final : public OpenReporter {
public:
    bool accessDenied(const std::string& file) override { return note(file + ": access denied"); }
    // The staging folder starts out empty, so each file and table is missing at first and has to
    // be created.
    bool mayCreate(const std::string&) override { return true; }
    void creationFailed(const shell::MessageArgs& args) override { note(args.file + ": " + args.errorText); }
    bool keysDamaged(const std::string& file) override { return note(file + ": damaged"); }
    void rebuildFailed(const shell::MessageArgs& args) override { note(args.file + ": " + args.errorText); }
    void layoutDiffers(const shell::MessageArgs& args) override { note(args.file + ": " + args.errorText); }
    void openFailed(const shell::MessageArgs& args) override { note(args.file + ": " + args.errorText); }
    void olderFormat(const std::string& file) override { note(file + ": in the older format"); }

    const std::string& failure() const { return m_failure; }

private:
    // Keeps the first failure only, as later ones may just follow from it. Returns false so that
    // accessDenied() and keysDamaged() can refuse in the same statement.
    bool note(std::string failure) {
        if (m_failure.empty()) {
            m_failure = std::move(failure);
        }
        return false;
    }

    std::string m_failure;
};

// A file this version could have written: SQLite's header in the plain files, whole pages in the
// encrypted one, whose first page cannot be told from noise.
bool mayBeDataFile(const std::filesystem::path& path, bool encrypted) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // SQLite's smallest page is 512 bytes and larger ones are multiples of it: a file of 4096
    // bytes passes, one of 4100 does not. A size that cannot be read counts as no data file.
    if (error || size < 512 || size % 512 != 0) {
        return false;
    }
    if (encrypted) {
        return true;
    }
    const auto start = readFileStart(path.string(), 16);
    // The length is given because the header's sixteenth byte is a zero, at which a plain C string
    // would end.
    return start && *start == std::string("SQLite format 3\0", 16);
}

// "URLDATA.TPS.old", or with a number after it when that name is taken.
std::filesystem::path keptName(const std::filesystem::path& file) {
    std::filesystem::path kept = file.string() + ".old";
    // With ".old" and ".old.1" both taken, the result is ".old.2"; files kept from earlier copies
    // are not overwritten.
    for (int n = 1; std::filesystem::exists(kept); ++n) {
        kept = file.string() + ".old." + std::to_string(n);
    }
    return kept;
}

} // namespace

OlderDataFolder::OlderDataFolder(shell::ErrorManager& errors, std::filesystem::path directory,
                                 std::string ownerPassword)
    : m_errors(errors)
    , m_directory(std::move(directory))
    , m_ownerPassword(std::move(ownerPassword)) {}

std::filesystem::path OlderDataFolder::staging() const {
    return m_directory / StagingFolder;
}

std::vector<std::string> OlderDataFolder::olderFiles() const {
    std::vector<std::string> names;
    for (const auto file : CopiedFiles) {
        const std::string name = storeFileDefinition(file).fileName;
        // The same test as in copy(), so the names listed here are the files that copy() will set
        // out to read.
        if (formatOfDataFile(m_directory / name, m_ownerPassword) != tps::FileFormat::Other) {
            names.push_back(name);
        }
    }
    return names;
}

// Three stages: open and check the old files, fill the new ones in staging, rename. Before the
// third stage the data files themselves are not changed, so undoing a failure takes no more than
// removing the staging folder. The outcome starts as Copied and keeps that status unless a step
// changes it.
MigrationOutcome OlderDataFolder::copy(const std::string& oldOwner, const MigrationHooks& hooks) {
    MigrationOutcome outcome;
    // No program opens or creates a data file in the folder while its files are copied and moved.
    FolderReplacement replacing(m_directory, std::chrono::milliseconds(LockWaitMilliseconds));
    // Returns without clearing the staging folder, which may be in use by the program that holds
    // the data folder.
    if (!replacing.held()) {
        outcome.status = MigrationOutcome::Status::Failed;
        outcome.error = "another program is replacing the data files of the folder";
        return outcome;
    }
    // For failures before the renames only: it deletes the staging folder, which from then on may
    // hold the only files due to take the data files' names. The counts go too, since the rows
    // they speak of are gone.
    const auto failed = [&](MigrationOutcome::Status status, std::string error) {
        std::error_code ignored;
        std::filesystem::remove_all(staging(), ignored);
        outcome.status = status;
        outcome.error = std::move(error);
        outcome.counts.clear();
        return outcome;
    };
    std::vector<StoreFile> files;
    std::vector<std::unique_ptr<tps::TpsFile>> readers;
    std::vector<Copy> copies;
    std::int64_t total = 0;
    for (const auto file : CopiedFiles) {
        const auto path = m_directory / storeFileDefinition(file).fileName;
        if (formatOfDataFile(path, m_ownerPassword) == tps::FileFormat::Other) {
            // A folder may be partly copied: files that are unwritten or look like this version's
            // are passed over. Anything else stops the copy before a new file is made.
            if (!isUnwritten(path) && !mayBeDataFile(path, storeFileDefinition(file).encrypted)) {
                return failed(MigrationOutcome::Status::Failed,
                              path.filename().string() +
                                  " is neither a data file of an older version nor one of this version; "
                                  "nothing was changed");
            }
            continue;
        }
        auto opened = tps::TpsFile::open(path, file == StoreFile::Data ? oldOwner : std::string());
        if (!opened) {
            // A wrong owner has a status of its own, so the caller can tell it from a file that
            // cannot be read.
            return failed(opened.error().kind == tps::ReadError::Kind::WrongOwner
                              ? MigrationOutcome::Status::WrongOwner
                              : MigrationOutcome::Status::Failed,
                          opened.error().text);
        }
        for (const auto& table : opened.value()->tables()) {
            const auto target = targetOf(file, table, opened.value()->tables().size());
            if (target != Target::None) {
                copies.push_back({opened.value().get(), &table, target});
                total += static_cast<std::int64_t>(table.recordCount);
            }
        }
        files.push_back(file);
        // Moving the unique_ptr leaves the TpsFile at its address, so the pointers already in
        // `copies` stay valid.
        readers.push_back(std::move(opened.value()));
    }
    if (files.empty()) {
        outcome.status = MigrationOutcome::Status::NothingToCopy;
        return outcome;
    }
    std::error_code error;
    std::filesystem::remove_all(staging(), error);
    // create_directory() also returns false for a folder that exists already, so leftovers that
    // could not be removed end the copy instead of being mixed with new files.
    if (!std::filesystem::create_directory(staging(), error)) {
        return failed(MigrationOutcome::Status::Failed, staging().string() + ": " + error.message());
    }
    RowCopier copier(hooks, total);
    StagingReporter reporter;
    // Once false it stays false: each later step is joined with &&, so after a failure no more
    // rows are copied and nothing is committed.
    bool ok = true;
    {
        Store store(m_errors, {.directory = staging(), .ownerPassword = m_ownerPassword});
        Session session(store);
        // The reporter is declared outside the block because its failure text is read after the
        // session is gone.
        session.setOpenReporter(&reporter);
        std::vector<std::unique_ptr<TableUse>> uses;
        for (const auto file : files) {
            for (auto* table : tablesOf(session, file)) {
                uses.push_back(std::make_unique<TableUse>(*table));
                // Opening a table creates it in the staging folder. This comes before the
                // transaction and covers tables that have no old rows.
                ok = ok && table->ensureOpen();
            }
        }
        {
            const BulkInsert bulk(session.locations());
            // One transaction spans all tables, and commit() is reached only when each of them was
            // copied in full. The inner block ends it before the journal mode changes, which
            // SQLite does not allow inside a transaction.
            Transaction transaction(session);
            ok = ok && transaction.active();
            for (const auto& copy : copies) {
                outcome.counts.push_back({targetName(copy.target)});
                ok = ok && copyInto(session, copy, copier, outcome.counts.back());
            }
            ok = ok && transaction.commit();
        }
        // The new files leave their write-ahead logs behind: they are moved as single files.
        for (const auto file : files) {
            // Leaving write-ahead mode writes the log back into its database file. Without that, a
            // rename could part a file from rows still in its log.
            ok = ok && execute(session.connection(),
                               "PRAGMA " + session.schemaOf(file) + ".journal_mode=DELETE") == SQLITE_OK;
        }
    }
    // Must come before the test of `ok`, which a cancel also makes false; otherwise a cancel would
    // be told as a failed write.
    if (copier.cancelled()) {
        return failed(MigrationOutcome::Status::Cancelled, {});
    }
    if (!ok) {
        // The most exact text wins: the copier's, then the first one the reporter noted, then a
        // general one.
        return failed(MigrationOutcome::Status::Failed, !copier.error().empty() ? copier.error()
                                                        : !reporter.failure().empty()
                                                            ? reporter.failure()
                                                            : "the new data files could not be written");
    }
    // The old files step aside and the new ones take their names; the steps are written down first,
    // so that a program that finds them half done finishes them before it opens any data file.
    std::vector<FolderStep> steps;
    for (const auto file : files) {
        const std::string name = storeFileDefinition(file).fileName;
        const auto kept = keptName(m_directory / name).filename().string();
        // The old file has to leave the name before the new one can take it: URLDATA.TPS becomes
        // URLDATA.TPS.old, then .quorvane-copy/URLDATA.TPS becomes URLDATA.TPS. The kept name is
        // settled now, so finishing the steps later uses the same one.
        steps.push_back({name, kept});
        steps.push_back({(std::filesystem::path(StagingFolder) / name).string(), name});
        outcome.keptAs.push_back(kept);
    }
    // The folder's own step comes last, after those that move the new files out of it.
    steps.push_back({StagingFolder, ""});
    std::string failure;
    // This does not go through failed(): some old files may have stepped aside already, and
    // deleting the staging folder would destroy the files meant to replace them.
    if (!replacing.carryOut(steps, failure)) {
        outcome.status = MigrationOutcome::Status::Failed;
        outcome.error = failure;
        outcome.counts.clear();
    }
    return outcome;
}

void OlderDataFolder::finishInterrupted() {
    // Taking the folder finishes the moves an ended copy left written down; a copy that ended
    // before that left only its new files, which go.
    FolderReplacement replacing(m_directory, std::chrono::milliseconds(LockWaitMilliseconds));
    std::error_code error;
    // While steps are still pending the staging folder stays, because they may need the files in
    // it.
    if (!replacing.held() || folderWorkPending(m_directory) || !std::filesystem::exists(staging(), error)) {
        return;
    }
    // Copies of earlier builds listed their complete files in the staging folder instead.
    std::vector<FolderStep> steps;
    std::ifstream list(staging() / "complete");
    // Without a list the stream is false at once and the loop does not run, so just the step for
    // the staging folder is carried out.
    for (std::string name; list && std::getline(list, name);) {
        const auto path = m_directory / name;
        // A listed file no longer in staging has already been moved to its place and needs no
        // step.
        if (name.empty() || !std::filesystem::exists(staging() / name, error)) {
            continue;
        }
        // Only an old file still under its name has to step aside. If the earlier run ended
        // between the two renames, the name is free and the second step alone is added.
        if (std::filesystem::exists(path, error) && formatOfDataFile(path, m_ownerPassword) != tps::FileFormat::Other) {
            steps.push_back({name, keptName(path).filename().string()});
        }
        steps.push_back({(std::filesystem::path(StagingFolder) / name).string(), name});
    }
    // Closed before the folder's step, as Windows does not delete a file that is still open this
    // way.
    list.close();
    steps.push_back({StagingFolder, ""});
    std::string ignored;
    (void)replacing.carryOut(steps, ignored);
}

// With 3 copied and 1 duplicate the line reads "Locations: 3 records copied, 1 left out as
// duplicates". An outcome without counts, as after a failure, gives an empty text.
std::string OlderDataFolder::countText(const MigrationOutcome& outcome) {
    std::string text;
    for (const auto& count : outcome.counts) {
        text += count.table + ": " + std::to_string(count.copied) + " records copied";
        if (count.duplicates > 0) {
            text += ", " + std::to_string(count.duplicates) + " left out as duplicates";
        }
        text += '\n';
    }
    return text;
}

} // namespace qv::store
