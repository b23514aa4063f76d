// The locations browse's work with link tests: the moved locations and the failed ones.
#include "gui/locations/LocationsBrowse.h"

#include "gui/shell/ColumnChooser.h"
#include "gui/shell/ProgramContext.h"
#include "linkcheck/MovedLocations.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::gui {

std::vector<std::int64_t> LocationsBrowse::selectedIds() const {
    std::vector<std::int64_t> ids;
    for (const auto& index : list()->selectionModel()->selectedRows()) {
        ids.push_back(model()->idAt(index.row()));
    }
    // Sorting by id makes the result independent of the order on screen: rows holding 40, 7 and 12
    // give 7, 12, 40, and updateMovedLocations then selects 7.
    std::sort(ids.begin(), ids.end());
    // An id of 0 means there is no current location; with no selection either, the result stays
    // empty, and callers have to allow for that.
    if (ids.empty() && currentId() != 0) {
        ids.push_back(currentId());
    }
    return ids;
}

// After "&Test", available while the locations may be changed and some are selected.
void LocationsBrowse::addUpdateMovedItem(QMenu* popup) {
    // The action is made once and kept, so its connection is not repeated; only the enabled state
    // is worked out afresh on each call.
    if (m_updateMoved == nullptr) {
        m_updateMoved = new QAction(u"Update &Moved Locations"_s, this);
        m_updateMoved->setObjectName(u"updateMovedLocations"_s);
        m_updateMoved->setToolTip(u"Give the highlighted locations the addresses they moved to"_s);
        connect(m_updateMoved, &QAction::triggered, this, &LocationsBrowse::updateMovedLocations);
    }
    m_updateMoved->setEnabled(changeButton()->isEnabled() && currentId() != 0);
    const auto items = popup->actions();
    // The neighbour is found by its exact text, ampersand included; without a match nothing is
    // inserted.
    const auto test = std::find_if(items.begin(), items.end(),
                                   [](const QAction* item) { return item->text() == u"&Test"_s; });
    if (test != items.end() && !items.contains(m_updateMoved)) {
        // Insertion goes before the item that follows the match; when the match is last, the null
        // position makes Qt append.
        popup->insertAction(test + 1 != items.end() ? *(test + 1) : nullptr, m_updateMoved);
    }
}

void LocationsBrowse::updateMovedLocations() {
    const auto ids = selectedIds();
    if (ids.empty()) {
        return;
    }
    const auto applied = linkcheck::applyMoves(session(), ids);
    if (applied.failed) {
        return;
    }
    context().refreshNotice().post();
    forceReset();
    selectId(ids.front());
    context().errors().show({.caption = "Update Moved Locations",
                             .text = linkcheck::movesText(applied),
                             .icon = shell::MessageIcon::Information});
}

// The reason goes beside the address, where it is seen without scrolling.
void LocationsBrowse::showFailed() {
    if (!applyQuery("URL:Validated = 2")) {
        return;
    }
    m_columns->setShown(QString::fromLatin1(LastErrorHeading), true);
    auto* header = list()->horizontalHeader();
    // Both numbers are logical columns, which stay the same when the user moves columns, so they
    // are turned into visual positions before use. With the address at visual position 2 and the
    // reason at 9, the reason moves to 3.
    const int reason = model()->columnCount() - 1;
    const int location = 2;
    if (header->visualIndex(reason) != header->visualIndex(location) + 1) {
        header->moveSection(header->visualIndex(reason), header->visualIndex(location) + 1);
    }
    list()->scrollTo(model()->index(0, 0));
}

} // namespace qv::gui
