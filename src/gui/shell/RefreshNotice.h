#pragma once

#include <QObject>

namespace qv::gui {

// The notice that locations or categories were added, changed or deleted. Every open list of them
// listens and re-reads itself, its count with it; importers post it when they end, from any
// thread, and so do the forms, the clipboard monitor and the new-location wizard.
class RefreshNotice final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Thread-safe: the listeners hear it on the GUI thread.
    void post();

signals:
    void refreshRequested();
};

} // namespace qv::gui
