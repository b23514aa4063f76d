/*
 * Runs the test of the stored locations in three steps: a question, a run behind a progress
 * window, and a continuation that reports. The run fills an outcome object shared with the
 * continuation, which uses it to offer the moves and show the summary. From the summary, or from a
 * direct call, the locations browse can be opened on the failed entries. The procedures are
 * registered by name at the end, so that callers need only the name.
 */
#include "gui/linkcheck/ValidateAllLinksWindow.h"

#include "gui/linkcheck/LinkTestOptions.h"
#include "gui/linkcheck/ValidateFavoritesWindow.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/shell/ProcessControl.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "linkcheck/MovedLocations.h"
#include "linkcheck/ValidateAllLinks.h"
#include "store/Session.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

bool userWantsToProceed(ProgramContext& context) {
    const auto answer = context.errors().show(
        {.caption = "Validate All Links",
         .text = "This process will test all HTTP links in your database, and mark those that are no longer "
                 "valid.  This may take a long time.  Do you wish to proceed?",
         .icon = shell::MessageIcon::Exclamation,
         .buttons = shell::MessageButtons::YesNo,
         .defaultAnswer = shell::MessageAnswer::No});
    return answer == shell::MessageAnswer::Yes;
}

// "M locations moved. Use their new addresses now?"; on Yes each takes its new address, unless
// another location has that already.
void offerMoves(ProgramContext& context, const linkcheck::ValidateAllOutcome& outcome) {
    if (outcome.movedIds.empty()) {
        return;
    }
    const auto moved = outcome.movedIds.size();
    const auto question = moved == 1
                              ? std::string("1 location moved. Use its new address now?")
                              : std::to_string(moved) + " locations moved. Use their new addresses now?";
    if (context.errors().show({.caption = "Validate All Links",
                               .text = question,
                               .icon = shell::MessageIcon::Question,
                               .buttons = shell::MessageButtons::YesNo,
                               .defaultAnswer = shell::MessageAnswer::No}) != shell::MessageAnswer::Yes) {
        return;
    }
    // The session is opened only after a Yes, and is a different one from the session the run got
    // from its process control.
    store::Session session(context.store());
    const auto applied = linkcheck::applyMoves(session, outcome.movedIds);
    if (applied.failed) {
        return;
    }
    // A second notice is needed here, because the one posted at the end of the run went out before
    // the addresses changed.
    context.refreshNotice().post();
    context.errors().show({.caption = "Update Moved Locations",
                           .text = linkcheck::movesText(applied),
                           .icon = shell::MessageIcon::Information});
}

// The summary; when some failed, "Show Failed" opens the browse on them.
void showSummary(ProgramContext& context, const linkcheck::ValidateAllOutcome& outcome) {
    shell::MessageBoxRequest summary{.caption = "Validate All Links",
                                     .text = linkcheck::summaryText(outcome),
                                     .icon = shell::MessageIcon::Information};
    // The Yes answer is borrowed for "Show Failed" and offered here only when at least one
    // location failed, so the test for Yes below means that the list is wanted.
    if (outcome.failed > 0) {
        summary.buttons = shell::MessageButtons::YesNo;
        summary.defaultAnswer = shell::MessageAnswer::No;
        summary.labels = {{shell::MessageAnswer::Yes, "&Show Failed"}, {shell::MessageAnswer::No, "&OK"}};
    }
    if (context.errors().show(summary) == shell::MessageAnswer::Yes) {
        showFailedLocations(context);
    }
}

} // namespace

void showFailedLocations(ProgramContext& context) {
    if (const auto* open = context.procedures().find(LocationsBrowse::Procedure)) {
        (*open)(context);
    }
    // The running browse is known by the frame's child window that holds it.
    auto* running = context.runningWindows().find(LocationsBrowse::Procedure);
    // The running window may be the browse itself or a window that holds it, so the cast is tried
    // first and the children are searched next. With no running window the cast gives null, the
    // search is skipped and nothing more happens.
    auto* browse = qobject_cast<LocationsBrowse*>(running);
    if (browse == nullptr && running != nullptr) {
        browse = running->findChild<LocationsBrowse*>();
    }
    if (browse != nullptr) {
        browse->showFailed();
    }
}

ProcessWindow* ValidateAllLinksWindow::open(ProgramContext& context) {
    if (!userWantsToProceed(context)) {
        return nullptr;
    }
    linkcheck::ValidateAllOptions options;
    options.includeSecure = context.options().testSecureLinks != 0;
    // The settings are read before the run starts and copied into its function, so a later change
    // to them does not affect a run in progress.
    options.engine = linkTestOptions(context);
    auto* window = new ProcessWindow(context, Procedure, u"Processing Records"_s);
    window->setUserText(u"Testing All Links"_s);
    // The clock is captured by reference, and the context likewise in the continuation, so both
    // must outlive the window's run.
    const shell::Clock& clock = context.clock();
    // Both functions below hold a share of the outcome, so it stays alive until the later of them
    // is gone.
    auto outcome = std::make_shared<linkcheck::ValidateAllOutcome>();
    // The open lists show the new marks at once, and the user learns what the run found.
    window->setContinuation([&context, outcome](shell::Response, std::int64_t) {
        context.refreshNotice().post();
        // After a cancel or a failed write no moves are offered, but the lists are still refreshed
        // and the summary is still shown.
        if (!outcome->cancelled && !outcome->writeFailed) {
            offerMoves(context, *outcome);
        }
        showSummary(context, *outcome);
    });
    window->run([options, &clock, outcome](ProcessControl& control) {
        linkcheck::ValidateAllLinks validation(control.session(), clock, options);
        control.setCancelHandler([&validation] { validation.cancel(); });
        // A cancel that came before the handler was set would not have reached the validation.
        // Setting the handler first and asking afterwards leaves no gap between the two.
        if (control.cancelled()) {
            validation.cancel();
        }
        *outcome = validation.run([&control](std::size_t done, std::size_t total) {
            control.setTotal(static_cast<std::int64_t>(total));
            // The callback reports a position, while advance takes a step: with 5 already counted
            // and 8 done, it advances by 3.
            control.advance(static_cast<std::int64_t>(done) - control.done());
        });
        // The handler refers to the local validation object, so it must be removed before that
        // object goes out of scope.
        control.setCancelHandler({});
    });
    return window;
}

void registerLinkcheckProcedures(ProgramContext& context) {
    context.procedures().add(ValidateAllLinksWindow::Procedure,
                             [](ProgramContext& program) { ValidateAllLinksWindow::open(program); });
    context.procedures().add(ValidateFavoritesWindow::ProcedureName,
                             [](ProgramContext& program) { ValidateFavoritesWindow::open(program); });
}

} // namespace qv::gui
