/*
 * Asks the user, opens the favorites window and, when its work starts, tests the favorites behind
 * a progress window. The run works on its own copy of the list and fills a shared outcome. The
 * progress window's continuation then either closes this window or lists the failing favorites in
 * it.
 */
#include "gui/linkcheck/ValidateFavoritesWindow.h"

#include "gui/linkcheck/LinkTestOptions.h"
#include "gui/shell/ProcessControl.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"

using namespace Qt::StringLiterals;

namespace qv::gui {

ValidateFavoritesWindow::ValidateFavoritesWindow(ProgramContext& context)
    : FavoritesWindow(context, ProcedureName, u"&Test Links"_s) {
    setHelpPage(u"link-testing"_s);
}

ValidateFavoritesWindow* ValidateFavoritesWindow::open(ProgramContext& context) {
    if (!userWantsToProceed(context, "This process will provide a list of your Microsoft Internet Explorer "
                                     "bookmarks that are no longer valid.  Do you wish to proceed?")) {
        return nullptr;
    }
    auto* window = new ValidateFavoritesWindow(context);
    window->start();
    return window;
}

void ValidateFavoritesWindow::startWork() {
    setWorking(true);
    // The run gets a constant copy of the favorites, so it does not depend on this window or its
    // list while it tests.
    auto favorites = std::make_shared<const std::vector<import::FavoriteEntry>>(this->favorites());
    auto outcome = std::make_shared<linkcheck::ValidateFavoritesOutcome>();
    const auto options = linkTestOptions(context());
    m_progress = new ProcessWindow(context(), ProgressProcedure, u"Processing Records"_s);
    m_progress->setUserText(u"Testing Favorites"_s);
    m_progress->setCaller(this);
    m_progress->setContinuation(
        [window = QPointer<ValidateFavoritesWindow>(this), outcome](shell::Response, std::int64_t) {
            // The window may have been destroyed before the run ends; the guarded pointer is then
            // null and the result is dropped.
            if (window) {
                window->showResult(*outcome);
            }
        });
    m_progress->run([favorites, outcome, options](ProcessControl& control) {
        linkcheck::ValidateFavorites check(options);
        control.setCancelHandler([&check] { check.cancel(); });
        // Catches a cancel made before the handler was in place.
        if (control.cancelled()) {
            check.cancel();
        }
        *outcome = check.run(*favorites, [&control](std::size_t done, std::size_t total) {
            control.setTotal(static_cast<std::int64_t>(total));
            control.advance(static_cast<std::int64_t>(done) - control.done());
        });
        // The handler refers to the local check, so it is removed before the check is destroyed.
        control.setCancelHandler({});
    });
}

void ValidateFavoritesWindow::showResult(const linkcheck::ValidateFavoritesOutcome& outcome) {
    // A cancelled check closes the window without listing partial results and without emitting
    // checkEnded.
    if (outcome.cancelled) {
        closeWindow();
        return;
    }
    endWork();
    showFavorites(outcome.invalid);
    setWindowTitle(u"Invalid URLs"_s);
    Q_EMIT checkEnded();
}

} // namespace qv::gui
