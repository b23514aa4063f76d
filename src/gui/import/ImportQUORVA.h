#pragma once

#include "gui/shell/FileDialogs.h"
#include "gui/shell/FileWindowParts.h"
#include "gui/shell/ProcedureWindow.h"

#include <QString>

class QLineEdit;
class QPushButton;

namespace qv::gui {

// "Import from Quorvane Database": copies the locations of an older version's URL_L.TPS, usually
// one left in another folder by an older installation. OK runs the import behind a progress
// window; the window stays open for another one.
class ImportQUORVA final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "ImportQUORVA";

    explicit ImportQUORVA(ProgramContext& context);

    // Where "&Browse" gets its file name from: the file dialog, or a test's answer ("" = cancelled).
    static void setFileChooser(FileChooser chooser);

    // "&OK".
    void accept();

signals:
    // An import run of this window has ended, with the number of locations it added.
    void importEnded(long added);

protected:
    void opened() override;

private:
    void setupControls();
    void browse();
    void runImport(const std::string& fileName);

    WorkingDirectory m_directory;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace qv::gui
