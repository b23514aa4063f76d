#pragma once

#include <QObject>

namespace qv::gui {

// The notice that locations were added in bulk. Every open locations browse listens and re-reads
// its list; importers post it when they end, from any thread.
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
