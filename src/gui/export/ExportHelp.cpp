/*
 * Builds the export help window by passing its name, title and text to TextFileViewer.
 */
#include "gui/export/ExportHelp.h"

using namespace Qt::StringLiterals;

namespace qv::gui {

ExportHelp::ExportHelp(ProgramContext& context, const QString& text)
    : TextFileViewer(context, ProcedureName, u"Export Help"_s, text) {}

} // namespace qv::gui
