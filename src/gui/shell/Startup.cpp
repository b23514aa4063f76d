#include "gui/shell/Startup.h"

#include "gui/shell/About.h"
#include "gui/shell/DataFileKey.h"
#include "gui/shell/HelpViewer.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtMessagePresenter.h"
#include "gui/shell/Setup.h"
#include "shell/ConfigPaths.h"
#include "shell/PositionStore.h"
#include "store/Store.h"

#include <QEventLoop>

#include <cstdlib>

namespace qv::gui {
namespace {

// A fatal message ends the process where it stands: nothing is released and nothing is written.
void endAtOnce(const shell::MessageBoxRequest&) {
    std::_Exit(3);
}

store::StoreOptions storeOptions(const shell::IniFile& quorvaIni) {
    store::StoreOptions options;
    options.ownerPassword = quorvaIni.read("Store", "OwnerPassword", store::defaultOwnerPassword());
    return options;
}

int runFrame(ProgramContext& context, const StartupOptions& options) {
    Main frame(context, options.passwordPrompt ? options.passwordPrompt : PasswordPrompt(&GetPassword::ask));
    if (options.addCompanions) {
        options.addCompanions(frame);
    }
    if (!frame.initialise()) {
        return 0;
    }
    QEventLoop loop;
    QObject::connect(&frame, &Main::closed, &loop, [&loop] { loop.exit(0); });
    const int status = loop.exec();
    context.help().close();
    return status;
}

} // namespace

void registerShellProcedures(ProcedureRegistry& registry) {
    registry.add("Setup", [](ProgramContext& context) {
        auto* window = new Setup(context, context.frame());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->open();
    });
    registry.add("About", [](ProgramContext& context) { (new About(context))->start(); });
}

int runProgram(const StartupOptions& options) {
    // The help pages are compiled in; the viewer opens on first use.
    QtMessagePresenter presenter;
    shell::ErrorManager errors(presenter, options.terminate ? options.terminate : endAtOnce);
    shell::PositionStore positions(options.positionFile);
    const shell::IniFile quorvaIni(shell::quorvaIniPath());
    // The store registers its tables and brings older files up to date as it opens them.
    store::Store store(errors, storeOptions(quorvaIni));
    shell::SystemClock systemClock;
    int status = 0;
    {
        ProgramContext context(errors, positions, store, options.clock ? *options.clock : systemClock,
                               quorvaIni, shell::IniFile(shell::winIniPath()));
        registerShellProcedures(context.procedures());
        if (options.registerProcedures) {
            options.registerProcedures(context);
        }
        status = runFrame(context, options);
        keyDataFileAtClose(context);
        (void)positions.release();
    }
    return status;
}

} // namespace qv::gui
