#include "gui/shell/ListView.h"

#include "gui/shell/ListModel.h"
#include "gui/shell/WindowPlacement.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

namespace qv::gui {

ListView::ListView(QWidget* parent)
    : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the window's next control; the arrow keys move within the list.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(false);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int ListView::currentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void ListView::setCurrentRow(int row) {
    // A row out of range is ignored, which also covers the -1 that lastRow() gives for an empty
    // list.
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) {
        return;
    }
    // Keeps the current column; an invalid index reports -1, which becomes 0.
    const int column = std::max(0, currentIndex().column());
    setCurrentIndex(model()->index(row, column));
    scrollTo(currentIndex());
}

int ListView::headingWidth(int column) const {
    const auto* header = horizontalHeader();
    const auto text = model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        return 0;
    }
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int mark = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    // Leaves room for the margins and the sort mark: a text 50 wide with a margin of 4 and a mark
    // of 10 gives 76.
    return header->fontMetrics().horizontalAdvance(text) + 4 * margin + mark;
}

int ListView::formatWidth(int column) const {
    const auto* list = qobject_cast<const ListModel*>(model());
    // Another kind of model has no format to ask, so the heading alone decides.
    const int width = list != nullptr ? list->columnWidth(column, fontMetricsOf(this)) : 0;
    return std::max(width, headingWidth(column));
}

void ListView::applyFormatWidths() {
    const auto* list = qobject_cast<const ListModel*>(model());
    if (list == nullptr) {
        return;
    }
    auto* header = horizontalHeader();
    for (int column = 0; column < list->columnCount(); ++column) {
        const bool resizable = list->format().columns()[static_cast<std::size_t>(column)].resizable;
        header->setSectionResizeMode(column, resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
        header->resizeSection(column, formatWidth(column));
    }
}

// An empty list has nothing to measure: its columns keep their format widths (the status icons
// would otherwise get a width of 0 and stay invisible once that layout is stored).
void ListView::fitColumnsToContents(int widest) {
    if (model() == nullptr || model()->rowCount() == 0) {
        return;
    }
    auto* header = horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        header->resizeSection(column,
                              std::max(std::min(sizeHintForColumn(column), widest), formatWidth(column)));
    }
}

void ListView::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Insert:
        if (modifiers == Qt::NoModifier) {
            Q_EMIT insertRequested();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (modifiers == Qt::NoModifier) {
            Q_EMIT deleteRequested();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::ControlModifier) {
            Q_EMIT changeRequested();
            return;
        }
        break;
    // The first and the last record, not the first and the last column of the row.
    case Qt::Key_Home:
    case Qt::Key_End:
        if (modifiers == Qt::NoModifier && model() != nullptr) {
            setCurrentRow(event->key() == Qt::Key_Home ? 0 : lastRow());
            return;
        }
        break;
    default:
        break;
    }
    const auto text = event->text();
    if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace() &&
        (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
        // Letters typed within a moment of each other are one search ("clip" finds "Clipboard").
        if (!m_typedTimer.isValid() || m_typedTimer.elapsed() >= m_typeAheadMilliseconds) {
            m_typed.clear();
        }
        m_typed += text;
        m_typedTimer.restart();
        Q_EMIT locatorTyped(m_typed);
        return;
    }
    QTableView::keyPressEvent(event);
}

// A model that reads its rows in portions has them all read first.
int ListView::lastRow() {
    // Rows not yet fetched are missing from rowCount(), so End would stop short of the last
    // record.
    while (model()->canFetchMore({})) {
        model()->fetchMore({});
    }
    return model()->rowCount() - 1;
}

// Typing is the locator's one-character jump, not the view's own incremental search.
void ListView::keyboardSearch(const QString&) {}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
    const auto index = indexAt(event->pos());
    if (index.isValid()) {
        // The row under the pointer becomes current before the signal, so a menu opened for it can
        // act on the current row. A click beside the rows leaves the current one as it was.
        setCurrentRow(index.row());
    }
    Q_EMIT popupRequested(event->globalPos());
}

} // namespace qv::gui
