/*
 * Turns mouse and drag events on the list's viewport into two transfers: an address dragged out as
 * text, and shortcut files dropped in as new records. An event filter on the viewport sees the
 * events before the list does; it remembers where the button went down, starts a drag once the
 * pointer has moved far enough, and hands dropped URLs to dropFiles. That method stores the
 * records, reloads the list and then selects a new one.
 */
#include "gui/locations/LocationsDragDrop.h"

#include "gui/locations/LocationsBrowse.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "locations/ShortcutFile.h"
#include "shell/Text.h"
#include "store/Table.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace qv::gui {

LocationsDragDrop::LocationsDragDrop(LocationsBrowse& browse)
    : QObject(&browse)
    , m_browse(browse)
    , m_viewport(browse.list()->viewport()) {
    // The list's built-in dragging is switched off because the filter starts the drags itself.
    browse.list()->setDragEnabled(false);
    browse.list()->viewport()->setAcceptDrops(true);
    m_viewport->installEventFilter(this);
}

bool LocationsDragDrop::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the list's part as it was made: the list may be on its way out meanwhile.
    if (watched != m_viewport) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press is only noted and still reaches the list, which handles it as usual.
        m_pressedAt = static_cast<QMouseEvent*>(event)->position().toPoint();
        break;
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The distance is the sum of the horizontal and vertical moves: with a start distance of
        // 10, going 6 across and 4 down is enough.
        if (move->buttons().testFlag(Qt::LeftButton) &&
            (move->position().toPoint() - m_pressedAt).manhattanLength() >=
                QApplication::startDragDistance()) {
            startDrag();
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Enter and move events both derive from QDropEvent, so one cast serves for both.
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasUrls()) {
            dropFiles(drop->mimeData()->urls());
            drop->acceptProposedAction();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LocationsDragDrop::startDrag() {
    store::LocationsRecord record;
    if (m_browse.currentId() == 0 ||
        m_browse.session().locations().fetchById(m_browse.currentId(), record) != store::StoreResult::Ok) {
        return;
    }
    auto* data = new QMimeData;
    data->setText(toQt(shell::trimmedRight(record.Location.str())));
    // The drag takes ownership of the data, and exec returns only when the drag has ended.
    auto* drag = new QDrag(&m_browse);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void LocationsDragDrop::dropFiles(const QList<QUrl>& urls) {
    auto& context = m_browse.context();
    auto& session = m_browse.session();
    const std::string favorites =
        context.quorvaIni().read("Settings", "Favorites", (QDir::homePath() + u"/Favorites"_s).toStdString());
    std::int64_t added = 0;
    for (const auto& url : urls) {
        // A URL that is not a local file gives an empty string here.
        const std::string file = toStd(url.toLocalFile());
        if (!locations::isShortcutFileName(file)) {
            continue;
        }
        store::LocationsRecord record;
        record.Location = locations::readShortcutAddress(file);
        if (record.Location.str().empty()) {
            continue;
        }
        const auto placement = locations::placeDroppedShortcut(file, favorites);
        record.Description = placement.description;
        record.Category = placement.category;
        // The category is offered to its table before the location is stored; the result is
        // ignored, so the location is tried either way.
        store::CategoriesRecord category;
        category.Category = placement.category;
        (void)session.categories().tryInsert(category);
        if (session.locations().tryInsert(record) == store::StoreResult::Ok) {
            // Each success overwrites the last, so of three files where the third is not stored,
            // the second ends up selected.
            added = record.identity.rowId;
        }
    }
    m_browse.forceReset();
    if (added != 0) {
        m_browse.selectId(added);
    }
}

} // namespace qv::gui
