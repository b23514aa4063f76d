/*
 * Runs the backup program either as a command line tool or as a window. The words that name the
 * data folder are taken off the arguments first, and what is left decides the way: remaining words
 * go to runBackupCommand, none open a BackupWindow. Both ways get their DataBackup from
 * dataBackup, which builds a Store just long enough to unlock it and take the key, so that object
 * is gone before copying starts. Without the password no copying starts.
 */
#include "gui/backup/BackupProgram.h"

#include "gui/backup/BackupWindow.h"
#include "gui/backup/DataBackup.h"
#include "gui/shell/Icons.h"
#include "shell/ConfigPaths.h"
#include "shell/DataFolder.h"
#include "shell/ErrorManager.h"
#include "shell/IniFile.h"
#include "store/Store.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cstdlib>
#include <iostream>
#include <optional>

namespace qv::gui {
namespace {

// The key is all the program needs of the store, and deriving it shows no message.
class SilentPresenter final : public shell::MessagePresenter {
public:
    shell::MessageAnswer show(const shell::MessageBoxRequest& request) override {
        // Each request is answered with its own default, so the store can be opened with nobody
        // there to click, as in a script.
        return request.defaultAnswer;
    }
};

// The "Security Check" window of the backup program; nothing when the user cancelled. Its entry
// is wide enough for the title, which a window manager cuts otherwise.
std::optional<std::string> askStartupPassword() {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Security Check"));
    dialog.setWindowIcon(icons::bell());
    auto* entry = new QLineEdit(&dialog);
    entry->setEchoMode(QLineEdit::Password);
    entry->setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 30);
    auto* prompt = new QLabel(QStringLiteral("Start-up &password:"), &dialog);
    prompt->setBuddy(entry);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(prompt);
    layout->addWidget(entry);
    layout->addWidget(buttons);
    // The window takes the size of its contents, so the entry's minimum width of 30 average
    // characters also keeps the window that wide.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // An empty entry confirmed with OK comes back as an empty string, which the caller tries as a
    // password; nullopt means that the window was cancelled or closed.
    return entry->text().toStdString();
}

// A data file under a start-up password is copied under its key: the password comes from
// QUORVANE_PASSWORD, or is asked for in a window (`ask`), which also says when it is wrong. Nothing when it
// was not given or is wrong.
std::optional<DataBackup> dataBackup(const std::filesystem::path& dataDirectory, bool ask) {
    // Destruction runs in reverse order, so the presenter outlives the error manager built on it,
    // and both outlive the store.
    SilentPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::StoreOptions options;
    options.directory = dataDirectory;
    options.ownerPassword =
        shell::IniFile(shell::quorvaIniPath()).read("Store", "OwnerPassword", store::defaultOwnerPassword());
    store::Store store(errors, options);
    if (store.needsStartupPassword()) {
        std::optional<std::string> password;
        // The variable wins over the window: when it is set, even to an empty string, nothing is
        // asked, and a wrong value ends the attempt.
        if (const char* given = std::getenv("QUORVANE_PASSWORD"); given != nullptr) {
            password = given;
        } else if (ask) {
            password = askStartupPassword();
        }
        if (!password) {
            return std::nullopt;
        }
        if (!store.unlock(*password)) {
            if (ask) {
                QMessageBox::warning(nullptr, QStringLiteral("Vemmora Backup"),
                                     QStringLiteral("The start-up password is not correct."));
            }
            return std::nullopt;
        }
    }
    // Reached when no password was needed or unlock accepted it. DataBackup keeps its own string
    // for the key, since the store is destroyed on return.
    return DataBackup(dataDirectory, store.dataKey());
}

void printUsage(std::ostream& err) {
    err << "usage: vemmora " << shell::DataFolderUsage << " [--backup DIR | --restore DIR]\n";
}

} // namespace

int runBackupCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                     const std::filesystem::path& dataDirectory) {
    // Exactly an option and a folder are accepted: "--backup" alone, or with two folders, ends
    // with status 2 before the store is touched.
    if (arguments.size() != 2 || (arguments[0] != "--backup" && arguments[0] != "--restore") ||
        arguments[1].empty()) {
        printUsage(err);
        return 2;
    }
    // With `ask` false no widget is created, which matters because there may be no QApplication
    // here. A missing and a wrong password both come back as nothing and share the message below.
    const auto backup = dataBackup(dataDirectory, false);
    if (!backup) {
        err << "vemmora: URLDATA.TPS is protected by a start-up password: give it in QUORVANE_PASSWORD\n";
        return 1;
    }
    const bool backingUp = arguments[0] == "--backup";
    const auto outcome = backingUp ? backup->backUp(arguments[1]) : backup->restore(arguments[1]);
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
    // With "--data DIR --backup OUT" the first two words go, which leaves the two that
    // runBackupCommand expects.
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(data.consumed));
    const auto unusable = shell::prepareDataFolder(data.folder);
    if (unusable) {
        std::cerr << "vemmora: " << *unusable << '\n';
    }
    // Decided before the QApplication is built, so that scripted use needs no display.
    if (!words.empty()) {
        return unusable ? 1 : runBackupCommand(words, std::cout, std::cerr, data.folder.directory);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vemmora"));
    QApplication::setWindowIcon(icons::program());
    // The same text went to stderr above; the message box can show it only now that the
    // application object exists.
    if (unusable) {
        QMessageBox::critical(nullptr, QStringLiteral("Vemmora Backup"), QString::fromStdString(*unusable));
        return 1;
    }
    auto backup = dataBackup(data.folder.directory, true);
    if (!backup) {
        return 1;
    }
    BackupWindow window(std::move(*backup));
    window.show();
    return QApplication::exec();
}

} // namespace qv::gui
