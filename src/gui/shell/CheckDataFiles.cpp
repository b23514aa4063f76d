/*
 * Checks a fixed list of store files one after another on the calling thread, with a progress
 * dialog, and sorts them into damaged ones with their findings and ones that could not be opened.
 * If both lists stay empty, and the data and categories files are present, it goes on to the offer
 * to restore categories. The message box with the result comes last, whatever was found.
 */
#include "gui/shell/CheckDataFiles.h"

#include "gui/shell/DataFileRepair.h"
#include "gui/shell/QtStrings.h"
#include "store/MissingCategories.h"
#include "store/Session.h"
#include "store/TableDefinition.h"

#include <QApplication>
#include <QProgressDialog>

#include <filesystem>
#include <string>
#include <vector>

namespace qv::gui {
namespace {

// The order here is the order of checking and of the lines in the result; the array's size is also
// the progress dialog's maximum.
constexpr store::StoreFile CheckedFiles[] = {store::StoreFile::Data, store::StoreFile::Categories,
                                             store::StoreFile::CatHtml, store::StoreFile::History};

// True for a file with at least one byte. On failure file_size returns the largest value of its
// type, which is above 0, so the error code has to be tested as well.
bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::file_size(path, error) > 0 && !error;
}

} // namespace

std::vector<store::StoreFile> checkDataFiles(QWidget* parent, store::Store& store) {
    // The empty cancel text leaves the dialog without a Cancel button, so the check runs to its
    // end.
    QProgressDialog progress(QStringLiteral("Checking the data files..."), {}, 0, std::size(CheckedFiles),
                             parent);
    progress.setWindowTitle(QStringLiteral("Check Data Files"));
    progress.setWindowModality(Qt::WindowModal);
    // Shows the dialog at once instead of after Qt's usual delay.
    progress.setMinimumDuration(0);
    store::Session session(store);
    std::vector<store::StoreFile> damagedFiles;
    std::vector<std::pair<std::string, std::vector<std::string>>> damaged;
    std::vector<std::string> unchecked;
    int done = 0;
    for (const auto file : CheckedFiles) {
        const auto path = session.pathOf(file);
        const auto name = path.filename().string();
        progress.setLabelText(QStringLiteral("Checking %1...").arg(toQt(name)));
        // Counts files finished, so the first file shows 0 and the fourth 3.
        progress.setValue(done++);
        // The check keeps this thread busy, so the new label is painted only if events are handled
        // here.
        QApplication::processEvents();
        // A missing or empty file is passed over and counts neither as damaged nor as unchecked.
        if (!present(path)) {
            continue;
        }
        const auto state = session.attachFile(file);
        // Read-only is enough, as looking for damage needs no writing.
        if (state != store::Session::FileState::Open && state != store::Session::FileState::ReadOnly) {
            unchecked.push_back(name);
        } else if (auto findings = session.damageFindings(file); !findings.empty()) {
            damaged.emplace_back(name, std::move(findings));
            damagedFiles.push_back(file);
            session.noteDamageSeen(file);
        }
    }
    // Reaching the maximum of 4 resets and hides the dialog, before any message box appears.
    progress.setValue(done);
    if (damaged.empty() && unchecked.empty() && present(session.pathOf(store::StoreFile::Data)) &&
        present(session.pathOf(store::StoreFile::Categories))) {
        offerToRestoreCategories(session, store.errors(), "Check Data Files");
    }
    shell::MessageBoxRequest result{.caption = "Check Data Files"};
    if (damaged.empty() && unchecked.empty()) {
        result.text = "No damage was found in the data files.";
        result.icon = shell::MessageIcon::Information;
    } else {
        for (const auto& [name, findings] : damaged) {
            result.text += name + " is damaged:\n";
            for (const auto& finding : findings) {
                result.text += "    " + finding + "\n";
            }
        }
        for (const auto& name : unchecked) {
            result.text += name + " could not be opened for the check.\n";
        }
        // Drops the last line break. The text cannot be empty here, since at least one of the
        // lists has an entry.
        result.text.pop_back();
        result.icon = shell::MessageIcon::Exclamation;
    }
    store.errors().show(result);
    // Files that could not be opened are named in the message but not returned.
    return damagedFiles;
}

} // namespace qv::gui
