#pragma once

#include "gui/shell/TextFileViewer.h"

namespace qv::gui {

// "Export Help": the text of export.txt (see TextFileViewer for where it is looked up).
class ExportHelp final : public TextFileViewer {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "ExportHelp";
    static constexpr const char* FileName = "export.txt";

    // Opens the window; `caller`, when given, waits (disabled) until it closes. Nothing when the text
    // cannot be read.
    static ExportHelp* open(ProgramContext& context, QWidget* caller = nullptr) {
        return openFile<ExportHelp>(context, FileName, caller);
    }

    ExportHelp(ProgramContext& context, const QString& text);
};

} // namespace qv::gui
