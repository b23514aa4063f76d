/*
 * Starts the desktop program and hands control to runProgram, whose result becomes the exit
 * status. Before that it settles the data folder and packs it into the options together with two
 * callbacks, one that registers the procedures and one that adds the companions to the frame. The
 * callbacks are only stored here; the shell gets them with the options.
 */
#include "gui/export/ExportProcedures.h"
#include "gui/import/ImportProcedures.h"
#include "gui/linkcheck/ValidateAllLinksWindow.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/platform/DesktopCompanions.h"
#include "gui/reports/ReportProcedures.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/Startup.h"
#include "platform/SessionBus.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Comes before QApplication, whose constructor already sets up Qt's connection to the desktop.
    qv::platform::startNoSessionBus();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication::setApplicationVersion(QStringLiteral("2.0"));
    QApplication::setDesktopFileName(QStringLiteral("quorvane"));
    qv::gui::StartupOptions options;
    int status = 0;
    // Needs the QApplication above, as arguments() is empty without one. When no folder comes
    // back, status holds the exit code and no window is started.
    const auto dataFolder = qv::gui::chooseDataFolder(QApplication::arguments(), status);
    if (!dataFolder) {
        return status;
    }
    options.dataDirectory = *dataFolder;
    // Each subsystem registers its windows here under their procedure names; the menus start them.
    options.registerProcedures = [](qv::gui::ProgramContext& context) {
        qv::gui::registerLocationsProcedures(context);
        qv::gui::registerLinkcheckProcedures(context);
        qv::gui::registerImportProcedures(context.procedures());
        qv::gui::registerExportProcedures(context.procedures());
        qv::gui::registerReportProcedures(context.procedures());
    };
    // The frame's companions: tray icon, hot key, the end of the desktop session.
    options.addCompanions = [](qv::gui::Main& frame) { qv::gui::addDesktopCompanions(frame); };
    return qv::gui::runProgram(options);
}
