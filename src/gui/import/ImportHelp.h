#pragma once

#include "gui/shell/ProcedureWindow.h"

#include <QString>

#include <optional>

class QMenu;
class QPlainTextEdit;

namespace qv::gui {

// "Import Help": the text of import.txt in a read-only viewer with its popup menu and a Close
// button. The file is looked up in the current directory first, then beside the program; the copy
// built into the program stands in when neither has one.
class ImportHelp final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "ImportHelp";
    static constexpr const char* FileName = "import.txt";

    // Opens the window; nothing (after "File Load Error") when the text cannot be read.
    static ImportHelp* open(ProgramContext& context);

    QPlainTextEdit* viewer() const { return m_text; }
    // The popup menu of the viewer, as it would show now.
    QMenu* popupMenu() const { return m_popup; }

private:
    ImportHelp(ProgramContext& context, const QString& text);
    static std::optional<QString> readText(int& errorNumber);
    void setupPopup();
    void moveTo(int line);
    void gotoLine();

    QPlainTextEdit* m_text = nullptr;
    QMenu* m_popup = nullptr;
};

} // namespace qv::gui
