#include "gui/shell/Startup.h"

#include "gui/shell/About.h"
#include "gui/shell/DataFileKey.h"
#include "gui/shell/HelpViewer.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtMessagePresenter.h"
#include "gui/shell/Setup.h"
#include "shell/ConfigPaths.h"
#include "shell/DataFolder.h"
#include "shell/PositionStore.h"
#include "store/Store.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// A fatal message ends the process where it stands: nothing is released and nothing is written.
void endAtOnce(const shell::MessageBoxRequest&) {
    // std::_Exit runs neither destructors nor atexit handlers; the caller of the process sees
    // status 3.
    std::_Exit(3);
}

store::StoreOptions storeOptions(const shell::IniFile& quorvaIni,
                                 const std::filesystem::path& dataDirectory) {
    store::StoreOptions options;
    options.directory = dataDirectory;
    options.ownerPassword = quorvaIni.read("Store", "OwnerPassword", store::defaultOwnerPassword());
    return options;
}

int runFrame(ProgramContext& context, const StartupOptions& options) {
    // StartupOptions already names the default prompt; the test covers a caller that has set it to
    // an empty function.
    Main frame(context, options.passwordPrompt ? options.passwordPrompt : PasswordPrompt(&GetPassword::ask));
    if (options.addCompanions) {
        options.addCompanions(frame);
    }
    // A frame that does not initialise is no error for the exit status: the loop is skipped and 0
    // returned.
    if (!frame.initialise()) {
        return 0;
    }
    QEventLoop loop;
    QObject::connect(&frame, &Main::closed, &loop, [&loop] { loop.exit(0); });
    const int status = loop.exec();
    context.help().close();
    return status;
}

void printUsage(std::FILE* stream) {
    std::fprintf(
        stream,
        "usage: quorvane %s\n\n"
        "Keeps the data files and POSITION.INI in the folder given by --data DIR, in\n"
        "$XDG_DATA_HOME/quorvane with --data-home (made at the first start; the desktop menu's way),\n"
        "else in QUORVANE_DATA, else in the current directory.\n",
        shell::DataFolderUsage);
}

} // namespace

std::optional<std::filesystem::path> chooseDataFolder(const QStringList& arguments, int& status) {
    std::vector<std::string> words;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        words.push_back(arguments[i].toStdString());
    }
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        printUsage(stdout);
        status = 0;
        return std::nullopt;
    }
    const auto data = shell::readDataFolderArguments(words);
    if (!data.error.empty() || data.consumed != words.size()) {
        std::fprintf(stderr, "quorvane: %s\n",
                     data.error.empty() ? ("unknown argument " + words[data.consumed]).c_str()
                                        : data.error.c_str());
        printUsage(stderr);
        status = 2;
        return std::nullopt;
    }
    if (const auto unusable = shell::prepareDataFolder(data.folder)) {
        std::fprintf(stderr, "quorvane: %s\n", unusable->c_str());
        // Started from the desktop menu, nobody reads standard error.
        QMessageBox::critical(nullptr, u"Quorvane Pro"_s, QString::fromStdString(*unusable));
        status = 1;
        return std::nullopt;
    }
    return data.folder.directory;
}

void registerShellProcedures(ProcedureRegistry& registry) {
    registry.add("Setup", [](ProgramContext& context) {
        // open() returns at once, so the window has to live on the heap. WA_DeleteOnClose frees it
        // after OK as well as Cancel, and its store session with it.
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
    shell::PositionStore positions(options.dataDirectory / "POSITION.INI");
    const shell::IniFile quorvaIni(shell::quorvaIniPath());
    // The store registers its tables and brings older files up to date as it opens them.
    store::Store store(errors, storeOptions(quorvaIni, options.dataDirectory));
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
