#include "gui/linkcheck/ValidateAllLinksWindow.h"

#include "gui/linkcheck/LinkTestOptions.h"
#include "gui/linkcheck/ValidateFavoritesWindow.h"
#include "gui/shell/ProcessControl.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "linkcheck/ValidateAllLinks.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

bool userWantsToProceed(ProgramContext& context) {
    const auto answer = context.errors().show(
        {.caption = "Import from IE",
         .text = "This process will test all HTTP links in your database, and mark those that are no longer "
                 "valid.  This may take a long time.  Do you wish to proceed?",
         .icon = shell::MessageIcon::Exclamation,
         .buttons = shell::MessageButtons::YesNo,
         .defaultAnswer = shell::MessageAnswer::No});
    return answer == shell::MessageAnswer::Yes;
}

} // namespace

ProcessWindow* ValidateAllLinksWindow::open(ProgramContext& context) {
    if (!userWantsToProceed(context)) {
        return nullptr;
    }
    linkcheck::ValidateAllOptions options;
    options.includeSecure = context.options().testSecureLinks != 0;
    options.engine = linkTestOptions(context);
    auto* window = new ProcessWindow(context, Procedure, u"Processing Records"_s);
    window->setUserText(u"Testing All Links"_s);
    const shell::Clock& clock = context.clock();
    auto outcome = std::make_shared<linkcheck::ValidateAllOutcome>();
    // The open lists show the new marks at once, and the user learns what the run found.
    window->setContinuation([&context, outcome](shell::Response, std::int64_t) {
        context.refreshNotice().post();
        context.errors().show({.caption = "Validate All Links",
                               .text = linkcheck::summaryText(*outcome),
                               .icon = shell::MessageIcon::Information});
    });
    window->run([options, &clock, outcome](ProcessControl& control) {
        linkcheck::ValidateAllLinks validation(control.session(), clock, options);
        control.setCancelHandler([&validation] { validation.cancel(); });
        if (control.cancelled()) {
            validation.cancel();
        }
        *outcome = validation.run([&control](std::size_t done, std::size_t total) {
            control.setTotal(static_cast<std::int64_t>(total));
            control.advance(static_cast<std::int64_t>(done) - control.done());
        });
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
