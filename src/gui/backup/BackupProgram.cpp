/*
 * Starts the backup program either as a window or as a single command. Both ways get their
 * DataBackup from dataBackup(), which sets up a Store just long enough to take its data key and
 * works on the current directory. The command reports the copied files on one stream and errors on
 * the other, and turns the outcome into the exit status.
 */
#include "gui/backup/BackupProgram.h"

#include "gui/backup/BackupWindow.h"
#include "gui/backup/DataBackup.h"
#include "shell/ConfigPaths.h"
#include "shell/ErrorManager.h"
#include "shell/IniFile.h"
#include "store/Store.h"

#include <QApplication>

#include <iostream>

namespace qv::gui {
namespace {

// The key is all the program needs of the store, and deriving it shows no message.
class SilentPresenter final : public shell::MessagePresenter {
public:
    shell::MessageAnswer show(const shell::MessageBoxRequest& request) override {
        return request.defaultAnswer;
    }
};

DataBackup dataBackup() {
    SilentPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::StoreOptions options;
    options.ownerPassword =
        shell::IniFile(shell::quorvaIniPath()).read("Store", "OwnerPassword", store::defaultOwnerPassword());
    const store::Store store(errors, options);
    return DataBackup(".", store.dataKey());
}

void printUsage(std::ostream& err) {
    err << "usage: vemmora [--backup DIR | --restore DIR]\n";
}

} // namespace

int runBackupCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // Exactly one option and a non-empty directory are accepted; the store is not touched before
    // this check passes.
    if (arguments.size() != 2 || (arguments[0] != "--backup" && arguments[0] != "--restore") ||
        arguments[1].empty()) {
        printUsage(err);
        return 2;
    }
    const auto backup = dataBackup();
    const bool backingUp = arguments[0] == "--backup";
    const auto outcome = backingUp ? backup.backUp(arguments[1]) : backup.restore(arguments[1]);
    if (!outcome.succeeded) {
        err << "vemmora: " << outcome.error << '\n';
        return 1;
    }
    for (const auto& name : outcome.copied) {
        out << name << (backingUp ? " backed up into " : " restored from ") << arguments[1] << '\n';
    }
    return 0;
}

int runBackupProgram(int argc, char** argv) {
    // Decided before QApplication exists, so the command line needs no display. Any argument at
    // all takes this path, which means Qt's own options end in the usage message.
    if (argc > 1) {
        return runBackupCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vemmora"));
    BackupWindow window(dataBackup());
    window.show();
    return QApplication::exec();
}

} // namespace qv::gui
