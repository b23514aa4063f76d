#include "gui/backup/BackupProgram.h"

#include "gui/backup/BackupWindow.h"
#include "gui/backup/DataBackup.h"
#include "shell/ConfigPaths.h"
#include "shell/DataFolder.h"
#include "shell/ErrorManager.h"
#include "shell/IniFile.h"
#include "store/Store.h"

#include <QApplication>
#include <QMessageBox>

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

DataBackup dataBackup(const std::filesystem::path& dataDirectory) {
    SilentPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::StoreOptions options;
    options.ownerPassword =
        shell::IniFile(shell::quorvaIniPath()).read("Store", "OwnerPassword", store::defaultOwnerPassword());
    const store::Store store(errors, options);
    return DataBackup(dataDirectory, store.dataKey());
}

void printUsage(std::ostream& err) {
    err << "usage: vemmora " << shell::DataFolderUsage << " [--backup DIR | --restore DIR]\n";
}

} // namespace

int runBackupCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                     const std::filesystem::path& dataDirectory) {
    if (arguments.size() != 2 || (arguments[0] != "--backup" && arguments[0] != "--restore") ||
        arguments[1].empty()) {
        printUsage(err);
        return 2;
    }
    const auto backup = dataBackup(dataDirectory);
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
    std::vector<std::string> words(argv + 1, argv + argc);
    const auto data = shell::readDataFolderArguments(words);
    if (!data.error.empty()) {
        std::cerr << "vemmora: " << data.error << '\n';
        printUsage(std::cerr);
        return 2;
    }
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(data.consumed));
    const auto unusable = shell::prepareDataFolder(data.folder);
    if (unusable) {
        std::cerr << "vemmora: " << *unusable << '\n';
    }
    if (!words.empty()) {
        return unusable ? 1 : runBackupCommand(words, std::cout, std::cerr, data.folder.directory);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vemmora"));
    if (unusable) {
        QMessageBox::critical(nullptr, QStringLiteral("Vemmora Backup"), QString::fromStdString(*unusable));
        return 1;
    }
    BackupWindow window(dataBackup(data.folder.directory));
    window.show();
    return QApplication::exec();
}

} // namespace qv::gui
