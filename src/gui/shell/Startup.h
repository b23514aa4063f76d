#pragma once

#include "gui/shell/GetPassword.h"
#include "shell/Clock.h"
#include "shell/ErrorManager.h"

#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>

namespace qv::gui {

class Main;
class ProcedureRegistry;
class ProgramContext;

struct StartupOptions {
    // Each subsystem registers its windows under their procedure names.
    std::function<void(ProgramContext&)> registerProcedures;
    // The frame's companions (tray icon, hot key).
    std::function<void(Main&)> addCompanions;
    PasswordPrompt passwordPrompt = &GetPassword::ask;
    // After a fatal message; the default ends the process at once.
    shell::ErrorManager::TerminateFunction terminate;
    const shell::Clock* clock = nullptr;
    // The data files and POSITION.INI.
    std::filesystem::path dataDirectory = ".";
};

// The data folder that the desktop program's command line names ("--data DIR", "--data-home", else
// QUORVANE_DATA, else the current directory), made ready for use. Nothing when the program is not to
// run: the usage or the reason has been told, and `status` is the exit status.
std::optional<std::filesystem::path> chooseDataFolder(const QStringList& arguments, int& status);

// The program from its start to its end: the process-wide services, the frame, and their release in
// a fixed order. Needs a QApplication; returns the exit status.
int runProgram(const StartupOptions& options);

// The windows of the application shell: "Setup" (Options) and "About".
void registerShellProcedures(ProcedureRegistry& registry);

} // namespace qv::gui
