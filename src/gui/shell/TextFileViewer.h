#pragma once

#include "gui/shell/ProcedureWindow.h"

#include <optional>

class QMenu;
class QPlainTextEdit;

namespace qv::gui {

// A plain text file in a read-only viewer with its popup menu (find, print, moving by pages, going
// to a line) and a Close button. The file is looked up in the current directory first, then beside
// the program and in its shared data; the copy built into the program stands in for all of them.
class TextFileViewer : public ProcedureWindow {
    Q_OBJECT
public:
    QPlainTextEdit* viewer() const { return m_text; }
    QMenu* popupMenu() const { return m_popup; }

    // The popup's actions, also for tests.
    bool find(const QString& text);
    void moveTo(int line);

protected:
    TextFileViewer(ProgramContext& context, const char* procedure, const QString& title, const QString& text);

    // Opens a viewer of type W for `fileName`; nothing, after "File Load Error", when no copy can be read.
    // `caller` waits (disabled) until the viewer closes.
    template <class W> static W* openFile(ProgramContext& context, const char* fileName, QWidget* caller) {
        int errorNumber = 0;
        const auto text = readText(fileName, errorNumber);
        if (!text) {
            reportUnreadable(context, fileName, errorNumber);
            return nullptr;
        }
        auto* window = new W(context, *text);
        window->startFor(caller);
        return window;
    }

private:
    static std::optional<QString> readText(const char* fileName, int& errorNumber);
    static bool reportUnreadable(ProgramContext& context, const char* fileName, int errorNumber);
    void startFor(QWidget* caller);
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
