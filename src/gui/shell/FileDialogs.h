#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace qv::gui {

// The program's file dialogs. They never open the files they list: a dialog that reads a file to
// guess its type closes its descriptor afterwards, and closing any descriptor of a data file drops
// every lock SQLite holds on that file in this process. A second program would then take the data
// files for unused and remove their write-ahead log under the open windows.
QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& filters);
QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& filters,
                         bool confirmOverwrite = true);
QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder);

// A dialog set up as the functions above use it, for callers that show it themselves.
void setUpFileDialog(QFileDialog& dialog);

} // namespace qv::gui
