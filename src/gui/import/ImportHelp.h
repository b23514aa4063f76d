#pragma once

#include "gui/shell/TextFileViewer.h"

namespace qv::gui {

// "Import Help": the text of import.txt (see TextFileViewer for where it is looked up).
class ImportHelp final : public TextFileViewer {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "ImportHelp";
    static constexpr const char* FileName = "import.txt";

    // Opens the window; `caller`, when given, waits (disabled) until it closes. Nothing when the text
    // cannot be read.
    static ImportHelp* open(ProgramContext& context, QWidget* caller = nullptr) {
        return openFile<ImportHelp>(context, FileName, caller);
    }

    ImportHelp(ProgramContext& context, const QString& text);
};

} // namespace qv::gui
