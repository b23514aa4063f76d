/*
 * Lets the user choose a table's visible columns from a menu, which also pops up on a right click
 * on the header, and remembers the hidden ones by heading. The header view itself holds the
 * current state: the menu's ticks and the saved entry are both read from it. The list's model must
 * be set before the columns are restored or changed, because headings are looked up in it.
 */
#include "gui/shell/ColumnChooser.h"

#include "gui/shell/QtStrings.h"
#include "shell/PositionStore.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// What readEntry gives back when the entry is not there: no heading is written so.
constexpr const char* NoChoice = "?";
// Stands between hidden headings in the stored entry, as in "A|B" for hidden columns A and B.
constexpr QChar Separator = u'|';

} // namespace

// The list and the position store are kept by reference and must outlive this object. The menu is
// a child of the list, which deletes it.
ColumnChooser::ColumnChooser(QTableView& list, shell::PositionStore& positions, std::string procedure,
                             std::string entry, QStringList hiddenAtFirst, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_positions(positions)
    , m_procedure(std::move(procedure))
    , m_entry(std::move(entry))
    , m_hiddenAtFirst(std::move(hiddenAtFirst))
    , m_menu(new QMenu(u"C&olumns"_s, &list)) {
    m_menu->setObjectName(u"columnsMenu"_s);
    // Filled anew at each opening, so the ticks follow the columns as they are then.
    connect(m_menu, &QMenu::aboutToShow, this, &ColumnChooser::fillMenu);
    auto* header = m_list.horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint& at) { m_menu->popup(header->mapToGlobal(at)); });
}

QString ColumnChooser::headingOf(int column) const {
    return m_list.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Gives the first column with this heading, or -1 if there is none. An empty heading matches
// nothing.
int ColumnChooser::columnOf(const QString& heading) const {
    for (int column = 0; column < m_list.model()->columnCount(); ++column) {
        if (!heading.isEmpty() && headingOf(column) == heading) {
            return column;
        }
    }
    return -1;
}

void ColumnChooser::fillMenu() {
    m_menu->clear();
    for (int column = 0; column < m_list.model()->columnCount(); ++column) {
        const QString heading = headingOf(column);
        // A column without a heading cannot be named in the menu, so it is not offered for hiding.
        if (heading.isEmpty()) {
            continue;
        }
        auto* item = m_menu->addAction(heading);
        item->setObjectName(u"column "_s + heading);
        item->setCheckable(true);
        // Ticked before the signal is connected; the other way round, filling the menu would call
        // setShown and save.
        item->setChecked(isShown(heading));
        connect(item, &QAction::toggled, this, [this, heading](bool shown) { setShown(heading, shown); });
    }
}

void ColumnChooser::restore() {
    const auto kept = toQt(m_positions.readEntry(m_procedure, m_entry, NoChoice));
    // "?" means nothing was ever saved, and the first choice applies. A saved empty entry means no
    // column is hidden, and skipping empty parts turns it into an empty list.
    apply(kept == QLatin1StringView(NoChoice) ? m_hiddenAtFirst : kept.split(Separator, Qt::SkipEmptyParts));
}

void ColumnChooser::apply(const QStringList& hidden) {
    auto* header = m_list.horizontalHeader();
    for (int column = 0; column < m_list.model()->columnCount(); ++column) {
        const QString heading = headingOf(column);
        // Sets both states, so columns missing from the list are shown again, and those without a
        // heading are always shown.
        header->setSectionHidden(column, !heading.isEmpty() && hidden.contains(heading));
    }
}

bool ColumnChooser::isShown(const QString& heading) const {
    const int column = columnOf(heading);
    return column >= 0 && !m_list.horizontalHeader()->isSectionHidden(column);
}

void ColumnChooser::setShown(const QString& heading, bool shown) {
    const int column = columnOf(heading);
    if (column < 0) {
        return;
    }
    auto* header = m_list.horizontalHeader();
    // Must come before the width test, since a hidden section reports a size of 0. With a minimum
    // of 30, a column narrower than 60 is fitted to its contents.
    header->setSectionHidden(column, !shown);
    // A column that shows again has a width to show with.
    if (shown && header->sectionSize(column) < header->minimumSectionSize() * 2) {
        m_list.resizeColumnToContents(column);
    }
    save();
}

void ColumnChooser::restoreFirstChoice() {
    // Saved as an explicit choice, so later starts read this list and not the "?" fallback.
    apply(m_hiddenAtFirst);
    save();
}

void ColumnChooser::save() const {
    QStringList hidden;
    for (int column = 0; column < m_list.model()->columnCount(); ++column) {
        if (m_list.horizontalHeader()->isSectionHidden(column)) {
            hidden.push_back(headingOf(column));
        }
    }
    (void)m_positions.writeEntry(m_procedure, m_entry, toStd(hidden.join(Separator)));
}

} // namespace qv::gui
