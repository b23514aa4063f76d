/*
 * Offers modal dialogs for opening a file, saving a file and choosing a folder. Each goes through
 * setUpFileDialog() for the same Qt-drawn dialog and icon provider, then through chosen(), which
 * returns the path or an empty string.
 */
#include "gui/shell/FileDialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace qv::gui {
namespace {

// Icons and type names from the name alone, never from the contents (nor from a platform theme,
// which would look at the contents too).
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override {
        // Only two generic icons are used, so a file's own icon is never looked up.
        return icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    }

    QString type(const QFileInfo& info) const override {
        if (info.isDir()) {
            return QFileIconProvider::type(info);
        }
        // MatchExtension decides by the file name; the default mode could open the file to look at
        // its contents.
        const auto mimeType = m_types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mimeType.comment().isEmpty() ? mimeType.name() : mimeType.comment();
    }

private:
    QMimeDatabase m_types;
};

NameOnlyIconProvider& iconProvider() {
    // QFileDialog does not take ownership of its icon provider, so one static object outlives the
    // dialogs that point to it.
    static NameOnlyIconProvider provider;
    return provider;
}

// exec() blocks until the dialog closes. Callers must treat an empty string as cancelled.
QString chosen(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front()
               : QString();
}

} // namespace

void setUpFileDialog(QFileDialog& dialog) {
    // The platform's own dialogs may read the files in this process.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&iconProvider());
}

QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& filters) {
    QFileDialog dialog(parent, caption, QString(), filters);
    setUpFileDialog(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return chosen(dialog);
}

QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& filters,
                         bool confirmOverwrite) {
    QFileDialog dialog(parent, caption, QString(), filters);
    setUpFileDialog(dialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The option is phrased in the negative, so the flag is inverted: confirmOverwrite true turns
    // it off, and the dialog asks before an existing file is chosen.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    return chosen(dialog);
}

QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder) {
    QFileDialog dialog(parent, caption, folder);
    setUpFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    // Hides files from the list, leaving just the folders that can be picked.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return chosen(dialog);
}

} // namespace qv::gui
