#include "gui/shell/ListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>

namespace qv::gui {

ListView::ListView(QWidget* parent)
    : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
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
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) {
        return;
    }
    const int column = std::max(0, currentIndex().column());
    setCurrentIndex(model()->index(row, column));
    scrollTo(currentIndex());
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
    default:
        break;
    }
    const auto text = event->text();
    if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace() &&
        (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
        Q_EMIT locatorTyped(text);
        return;
    }
    QTableView::keyPressEvent(event);
}

// Typing is the locator's one-character jump, not the view's own incremental search.
void ListView::keyboardSearch(const QString&) {}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
    const auto index = indexAt(event->pos());
    if (index.isValid()) {
        setCurrentRow(index.row());
    }
    Q_EMIT popupRequested(event->globalPos());
}

} // namespace qv::gui
