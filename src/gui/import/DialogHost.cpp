/*
 * Opens windows as dialogs by exchanging the context's host around one start call. The temporary
 * host lives on the stack, so the previous one must be back before startAsDialog() returns.
 */
#include "gui/import/DialogHost.h"

#include "gui/shell/ProgramContext.h"

#include <QWidget>

namespace qv::gui {

QWidget* DialogHost::adopt(QWidget* content, Qt::WindowFlags flags) {
    content->setParent(m_owner, Qt::Dialog | flags);
    content->setAttribute(Qt::WA_DeleteOnClose);
    return content;
}

bool startAsDialog(ProgramContext& context, const std::function<bool()>& start) {
    WindowHost& previous = context.host();
    DialogHost dialogs(context.frame());
    context.setHost(&dialogs);
    const bool started = start();
    context.setHost(&previous);
    return started;
}

} // namespace qv::gui
