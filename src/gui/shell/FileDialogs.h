#pragma once

#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace qv::gui {

// Every file dialog, file-system model and icon provider of the program is made here, and none of
// them opens the files it lists: a dialog that reads a file to guess its type closes its descriptor
// afterwards, and closing any descriptor of a data file drops every lock SQLite holds on that file in
// this process. A second program would then take the data files for unused and remove their
// write-ahead log under the open windows.
QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& filters);
QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& filters,
                         bool confirmOverwrite = true, const QString& suggestedName = {});
QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder);

// A dialog set up as the functions above use it, for callers that show it themselves.
void setUpFileDialog(QFileDialog& dialog);

// The print dialog completes its output file name from a file-system model of the home folder and
// browses for it with a file dialog of its own: both are made to list names only.
std::unique_ptr<QPrintDialog> makePrintDialog(QPrinter* printer, QWidget* parent);

// Where a window gets a file name from: its file dialog, or a test's answer ("" when cancelled).
// The third text is the dialog's filters or the name it suggests.
using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& text)>;

// A window's file chooser: its own dialog until another one is set; setting none brings the dialog
// back.
class ReplaceableFileChooser final {
public:
    explicit ReplaceableFileChooser(FileChooser dialog)
        : m_dialog(dialog)
        , m_current(std::move(dialog)) {}
    void set(FileChooser chooser) { m_current = chooser ? std::move(chooser) : m_dialog; }
    QString operator()(QWidget* parent, const QString& caption, const QString& text) const {
        return m_current(parent, caption, text);
    }

private:
    FileChooser m_dialog;
    FileChooser m_current;
};

} // namespace qv::gui
