/*
 * Hands the text viewer the procedure name, the title and the text.
 */
#include "gui/import/ImportHelp.h"

using namespace Qt::StringLiterals;

namespace qv::gui {

ImportHelp::ImportHelp(ProgramContext& context, const QString& text)
    : TextFileViewer(context, ProcedureName, u"Import Help"_s, text) {}

} // namespace qv::gui
