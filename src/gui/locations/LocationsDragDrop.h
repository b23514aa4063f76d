#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QUrl>

namespace qv::gui {

class LocationsBrowse;

// Dragging from the locations browse offers the highlighted location's address; Internet shortcut
// files dropped on its list become locations, filed under the folder they lie in below the
// favorites folder.
class LocationsDragDrop final : public QObject {
    Q_OBJECT
public:
    explicit LocationsDragDrop(LocationsBrowse& browse);

    // Shortcuts become locations; any other file is ignored.
    void dropFiles(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag();

    LocationsBrowse& m_browse;
    QObject* m_viewport;
    QPoint m_pressedAt;
};

} // namespace qv::gui
