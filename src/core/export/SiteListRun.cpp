/*
 * Runs one export of the site list from opening the files to publishing them. runSiteList()
 * creates the main file, opens the tables the form needs and hands over to writeList(), which
 * pulls locations from the ordered source and pushes each into the writer chosen for the form.
 * Failure and cancelling travel back in a WalkResult, while a decision to end is read from the
 * output. These three settle the status, and the status settles whether the files are published.
 */
#include "export/SiteListRun.h"

#include "export/BookmarkFileWriter.h"
#include "export/ExportOutput.h"
#include "export/TextSiteListWriter.h"
#include "shell/Text.h"
#include "store/Table.h"
#include "store/TableDefinition.h"

#include <memory>

namespace qv::exporting {
namespace {

// Progress is reported after this many records, and also at the start and the end.
constexpr std::int64_t ProgressSlice = 512;

// Nothing when the categories of a bookmark file could not be read (the message has been shown).
std::unique_ptr<SiteListWriter> writerFor(ExportForm form, ExportOutput& output,
                                          const ExportSettings& settings, const SiteListPlan& plan,
                                          store::Session& session) {
    if (isHtml(form)) {
        return std::make_unique<HtmlSiteListWriter>(output, settings, form, plan.html, session.catHtml());
    }
    if (form == ExportForm::BookmarkFile) {
        auto folders = BookmarkFileWriter::foldersOf(session.categories(), settings);
        // A null writer tells writeList() that the run has failed.
        return folders ? std::make_unique<BookmarkFileWriter>(output, std::move(*folders)) : nullptr;
    }
    return std::make_unique<TextSiteListWriter>(output, settings, form);
}

// The tables a form reads besides the locations, attached before the read snapshot begins.
bool openTablesOf(ExportForm form, store::Session& session) {
    if (isHtml(form)) {
        return session.catHtml().ensureOpen();
    }
    // Forms other than HTML and the bookmark file need no further table and succeed at once.
    return form != ExportForm::BookmarkFile || session.categories().ensureOpen();
}

ExportOutcome::Status statusOf(const ExportOutput& output, bool cancelled, bool failed) {
    // The order matters when several apply: ended comes before failed, and failed before
    // cancelled. A cancelled run whose source also failed is therefore reported as Failed and is
    // not published.
    if (output.ended()) {
        return ExportOutcome::Status::Ended;
    }
    if (failed) {
        return ExportOutcome::Status::Failed;
    }
    return cancelled ? ExportOutcome::Status::Cancelled : ExportOutcome::Status::Finished;
}

void keepDataFiles(ExportOutput& output, store::Session& session) {
    for (const auto file : {store::StoreFile::Data, store::StoreFile::Categories, store::StoreFile::CatHtml,
                            store::StoreFile::History}) {
        const auto path = session.store().directory() / store::storeFileDefinition(file).fileName;
        // SQLite keeps "-wal" and "-shm" files beside a database in write-ahead mode, so they are
        // listed along with each store file.
        for (const auto* suffix : {"", "-wal", "-shm"}) {
            output.keep(path.string() + suffix, "it holds the program's data");
        }
    }
}

} // namespace

void limitToCategory(OrderedLocations::Request& read, const ExportSettings& settings) {
    if (!settings.selectedOnly()) {
        return;
    }
    // The key is appended last to match the last "?": "A = ?" with one parameter becomes "A = ?
    // AND T.Category_key = ?" with two. AND binds tighter than OR, so an existing condition with
    // an outer OR must bring its own parentheses.
    read.where += std::string(read.where.empty() ? "" : " AND ") + "T.Category_key = ?";
    read.parameters.emplace_back(shell::keyText(settings.category));
}

namespace {

struct WalkResult {
    bool failed = false;
    bool cancelled = false;
};

// The opening, every location of the plan's reads, and the closing (also after Cancel).
WalkResult writeList(store::Session& session, const ExportSettings& settings, const ExportHooks& hooks,
                     const SiteListPlan& plan, ExportForm form, ExportOutput& output,
                     ExportOutcome& outcome) {
    auto writer = writerFor(form, output, settings, plan, session);
    if (!writer) {
        return {true, false};
    }
    writer->opening();
    // The last argument is true for a form without list choices, whatever the site info setting
    // says.
    OrderedLocations source(session, plan.reads, settings.siteInfo || !takesListChoices(form));
    const auto total = source.total();
    const auto report = [&](std::int64_t done) {
        if (hooks.progress) {
            hooks.progress(done, total);
        }
    };
    report(0);
    WalkResult result;
    ExportLocation location;
    while (!output.ended()) {
        // Cancel is asked before the next record is fetched, so no location is read and then left
        // out.
        if (hooks.cancelRequested && hooks.cancelRequested()) {
            result.cancelled = true;
            break;
        }
        if (!source.next(location)) {
            break;
        }
        writer->location(location);
        // With 1024 records the calls are 0, 512, 1024 and, from the report after the loop, 1024
        // again. That last call is what delivers the final count when the total is no multiple of
        // 512.
        if (++outcome.locations % ProgressSlice == 0) {
            report(outcome.locations);
        }
    }
    report(outcome.locations);
    // next() returns false both at the end and on an error; failed() tells them apart.
    result.failed = source.failed();
    if (result.cancelled) {
        writer->endedEarly();
    }
    writer->closing();
    return result;
}

} // namespace

ExportOutcome runSiteList(store::Session& session, const ExportSettings& settings, const ExportHooks& hooks,
                          const SiteListPlan& plan) {
    shell::ProcedureScope procedure(session.errors(), plan.procedure);
    ExportOutcome outcome;
    ExportOutput output(session.errors());
    // The paths to keep are registered before createMain(), the first call that makes a file.
    keepDataFiles(output, session);
    if (!output.createMain(shell::trimmedRight(settings.fileName))) {
        outcome.status = ExportOutcome::Status::Failed;
        outcome.fileErrors = output.errorCount();
        return outcome;
    }
    const auto form = exportFormOf(settings.type);
    auto& locations = session.locations();
    // The three uses last until the function returns, so they span the walk, closing the files and
    // publishing.
    store::TableUse useLocations(locations);
    store::TableUse useFragments(session.catHtml());
    store::TableUse useCategories(session.categories());
    WalkResult result;
    // An unknown type writes nothing.
    if (form != ExportForm::None) {
        const bool open = locations.ensureOpen() && openTablesOf(form, session);
        result =
            open ? writeList(session, settings, hooks, plan, form, output, outcome) : WalkResult{true, false};
    }
    output.closeAll();
    // The status is worked out after closeAll(), so that it reflects the state of the output once
    // the files are closed.
    outcome.status = statusOf(output, result.cancelled, result.failed);
    // A run that failed or was ended leaves the previous export; carrying on past an error, or
    // Cancel, gives the files as far as they were written, closing included.
    output.publish(outcome.status == ExportOutcome::Status::Finished ||
                   outcome.status == ExportOutcome::Status::Cancelled);
    // The errors are counted again after publish(), which lets the count include those met while
    // publishing.
    outcome.fileErrors = output.errorCount();
    outcome.files = output.files();
    return outcome;
}

} // namespace qv::exporting
