/*
 * Shows a small window from which the user backs up or restores the data files. A button click
 * asks m_chooseFolder for a folder, hands it to the DataBackup the window owns and passes the
 * outcome to report, which shows either the error or the names of the files copied. The copying
 * runs inside the click handler, so the window does not respond until it is done.
 */
#include "gui/backup/BackupWindow.h"

#include "gui/shell/FileDialogs.h"
#include "gui/shell/Icons.h"
#include "gui/shell/QtStrings.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

QString chooseWithDialog(QWidget* parent, const QString& caption) {
    return chooseFolder(parent, caption, QDir::homePath());
}

} // namespace

BackupWindow::BackupWindow(DataBackup backup, QWidget* parent)
    : QWidget(parent)
    , m_backup(std::move(backup))
    , m_chooseFolder(chooseWithDialog) {
    setWindowTitle(u"Vemmora Backup"_s);
    setWindowIcon(icons::program());
    QStringList names;
    for (const auto& name : DataBackup::fileNames()) {
        names.push_back(toQt(name));
    }
    // The parameter `backup` has been moved from by now; dataFolderName reads m_backup. Both texts
    // go into one arg call, which fills the places in a single pass, so a folder name that
    // contains "%2" is shown as it is.
    auto* text = new QLabel(u"Data files in %1:\n%2"_s.arg(dataFolderName(), names.join(u", "_s)), this);
    text->setWordWrap(true);
    auto* backUpButton = new QPushButton(u"&Back up…"_s, this);
    backUpButton->setObjectName(u"backUpButton"_s);
    auto* restoreButton = new QPushButton(u"&Restore…"_s, this);
    restoreButton->setObjectName(u"restoreButton"_s);
    auto* closeButton = new QPushButton(u"Cl&ose"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(backUpButton);
    buttons->addWidget(restoreButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    layout->addLayout(buttons);
    connect(backUpButton, &QPushButton::clicked, this, &BackupWindow::backUp);
    connect(restoreButton, &QPushButton::clicked, this, &BackupWindow::restore);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void BackupWindow::backUp() {
    const auto folder = m_chooseFolder(this, u"Back up into folder"_s);
    // An empty name means that no folder was chosen, and the click then has no effect.
    if (folder.isEmpty()) {
        return;
    }
    report(m_backup.backUp(toStd(folder)), u"backed up into "_s + QDir::toNativeSeparators(folder));
}

void BackupWindow::restore() {
    const auto folder = m_chooseFolder(this, u"Restore from folder"_s);
    if (folder.isEmpty()) {
        return;
    }
    const auto shown = QDir::toNativeSeparators(folder);
    // No is the default button, so pressing Enter without reading leaves the data files as they
    // are.
    const auto answer = QMessageBox::question(
        this, u"Restore"_s,
        u"The data files in %1 will be replaced by those in %2. Continue?"_s.arg(dataFolderName(), shown),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    // The copy gets the folder as the chooser returned it; `shown`, with the platform's
    // separators, is for messages.
    report(m_backup.restore(toStd(folder)), u"restored from "_s + shown);
}

QString BackupWindow::dataFolderName() const {
    // The data directory may be relative, such as ".", so it is made absolute to give the user a
    // folder name that means something.
    return QDir::toNativeSeparators(QDir(toQt(m_backup.dataDirectory().string())).absolutePath());
}

void BackupWindow::report(const BackupOutcome& outcome, const QString& done) {
    // After a failure just the error is shown, even when outcome.copied already names files copied
    // before it.
    if (!outcome.succeeded) {
        QMessageBox::warning(this, u"Vemmora Backup"_s, toQt(outcome.error));
        return;
    }
    QStringList names;
    for (const auto& name : outcome.copied) {
        names.push_back(toQt(name));
    }
    QMessageBox::information(this, u"Vemmora Backup"_s, names.join(u", "_s) + u' ' + done + u'.');
}

} // namespace qv::gui
