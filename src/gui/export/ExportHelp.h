#pragma once

#include "gui/shell/ProcedureWindow.h"

#include <QString>

#include <optional>

class QMenu;
class QPlainTextEdit;

namespace qv::gui {

// "Export Help": the text of export.txt in a read-only viewer with its popup menu (find, print,
// moving by pages, going to a line) and a Close button. The file is looked up in the current
// directory first, then beside the program; the copy built into the program stands in for both.
class ExportHelp final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "ExportHelp";
    static constexpr const char* FileName = "export.txt";

    // Opens the window for `caller`, which waits (disabled) until it closes; nothing when the text
    // cannot be read.
    static ExportHelp* open(ProgramContext& context, QWidget* caller = nullptr);

    QPlainTextEdit* viewer() const { return m_text; }
    QMenu* popupMenu() const { return m_popup; }

    // The popup's actions, also for tests.
    bool find(const QString& text);
    void moveTo(int line);

private:
    ExportHelp(ProgramContext& context, const QString& text);
    static std::optional<QString> readText();
    void setupPopup();
    void askToFind();
    void print();
    void gotoLine();
    int linesPerPage() const;

    QPlainTextEdit* m_text = nullptr;
    QMenu* m_popup = nullptr;
    QString m_lastSearch;
};

} // namespace qv::gui
