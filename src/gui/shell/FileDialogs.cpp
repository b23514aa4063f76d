/*
 * Builds the program's file and print dialogs so that they list files by name and do not open
 * them. The choosing functions create a QFileDialog, pass it through setUpFileDialog and run it in
 * chosen, which gives an empty string on cancel. One icon provider serves all of them and the
 * print dialog's models.
 */
#include "gui/shell/FileDialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPrintDialog>

namespace qv::gui {
namespace {

// Icons and type names from the name alone, never from the contents (nor from a platform theme,
// which would look at the contents too).
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override {
        // This calls the overload for a general kind of icon, which the using-declaration keeps
        // visible beside the override.
        return icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    }

    QString type(const QFileInfo& info) const override {
        if (info.isDir()) {
            return QFileIconProvider::type(info);
        }
        // MatchExtension goes by the name's suffix; the default mode may read the contents.
        const auto mimeType = m_types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mimeType.comment().isEmpty() ? mimeType.name() : mimeType.comment();
    }

private:
    QMimeDatabase m_types;
};

NameOnlyIconProvider& iconProvider() {
    // Static because the dialogs and models keep a pointer to it without owning it.
    static NameOnlyIconProvider provider;
    return provider;
}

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
                         bool confirmOverwrite, const QString& suggestedName) {
    QFileDialog dialog(parent, caption, suggestedName, filters);
    setUpFileDialog(dialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The option is a negative one, hence the inversion: confirmOverwrite true leaves the dialog's
    // question on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    return chosen(dialog);
}

QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder) {
    QFileDialog dialog(parent, caption, folder);
    setUpFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    // Works together with Directory mode; by itself it hides no files.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return chosen(dialog);
}

std::unique_ptr<QPrintDialog> makePrintDialog(QPrinter* printer, QWidget* parent) {
    auto dialog = std::make_unique<QPrintDialog>(printer, parent);
    // The model has started to list the home folder; the names arrive through the event loop,
    // which has not run yet.
    for (auto* model : dialog->findChildren<QFileSystemModel*>()) {
        model->setIconProvider(&iconProvider());
    }
    auto* browse = dialog->findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    // Both widgets are looked up by Qt's internal object names; where one is missing, the dialog
    // keeps its own Browse.
    if (browse != nullptr && fileName != nullptr) {
        // Without this, Qt's own handler would also run and open a second dialog with its own icon
        // provider.
        QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(browse, &QAbstractButton::clicked, dialog.get(), [dialog = dialog.get(), fileName] {
            const auto chosen = chooseFileToSave(dialog, QPrintDialog::tr("Print To File ..."), QString(),
                                                 false, fileName->text());
            // An empty answer is a cancel, and the name typed before stays.
            if (!chosen.isEmpty()) {
                fileName->setText(chosen);
            }
        });
    }
    return dialog;
}

} // namespace qv::gui
