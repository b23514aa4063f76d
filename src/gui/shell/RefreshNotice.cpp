/*
 * Queues the refresh signal to this object's thread instead of emitting directly.
 */
#include "gui/shell/RefreshNotice.h"

namespace qv::gui {

void RefreshNotice::post() {
    QMetaObject::invokeMethod(this, &RefreshNotice::refreshRequested, Qt::QueuedConnection);
}

} // namespace qv::gui
