/*
 * Reads the link test limits afresh on each call, but reports unreadable values at most once per
 * program run.
 */
#include "gui/linkcheck/LinkTestOptions.h"

#include "gui/shell/ProgramContext.h"
#include "linkcheck/LinkTestSettings.h"

#include <atomic>

namespace qv::gui {

linkcheck::ValidationOptions linkTestOptions(ProgramContext& context) {
    static std::atomic<bool> told = false;
    std::vector<std::string> unreadable;
    auto options = linkcheck::linkTestSettings(context.quorvaIni(), &unreadable);
    // The flag is set only when there is a message, so a read without errors does not use up the
    // report.
    if (const auto message = linkcheck::unreadableSettingsMessage(unreadable);
        message && !told.exchange(true)) {
        context.errors().show(*message);
    }
    return options;
}

} // namespace qv::gui
