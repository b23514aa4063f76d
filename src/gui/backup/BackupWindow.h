#pragma once

#include "gui/backup/DataBackup.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace qv::gui {

// The backup program's window: back the data files of the data folder up into a folder, or restore
// them from one.
class BackupWindow final : public QWidget {
    Q_OBJECT
public:
    // Asks for the folder; tests answer instead of a file dialog.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& caption)>;

    explicit BackupWindow(DataBackup backup, QWidget* parent = nullptr);

    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    void backUp();
    void restore();

private:
    QString dataFolderName() const;
    // "URLDATA.TPS, URL_C.TPS backed up into FOLDER." or the error.
    void report(const BackupOutcome& outcome, const QString& done);

    DataBackup m_backup;
    FolderChooser m_chooseFolder;
};

} // namespace qv::gui
