/*
 * Builds the list's menu and carries out its commands, some through the browse and some here: row
 * height, the export and the position of the popup. The menu also filters the list's key events,
 * so its two shortcuts work without the menu being open. Row height has no flag of its own; it is
 * read back from the vertical header and compared with the height noted at construction, while the
 * user's choice is kept in the positions store for restoreDisplay.
 */
#include "gui/locations/LocationsListMenu.h"

#include "export/OutputFile.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsListSource.h"
#include "gui/shell/ColumnChooser.h"
#include "gui/shell/FileDialogs.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "shell/Text.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

QString chooseWithDialog(QWidget* parent, const QString& caption, const QString& filters) {
    return chooseFileToSave(parent, caption, filters);
}

// One chooser serves all menus, so a replacement made through setFileChooser applies to each of
// them. It is created on first use, with the real dialog as its default.
ReplaceableFileChooser& fileChooser() {
    static ReplaceableFileChooser chooser(chooseWithDialog);
    return chooser;
}

constexpr const char* CompactValue = "Compact";

} // namespace

void LocationsListMenu::setFileChooser(FileChooser chooser) {
    fileChooser().set(std::move(chooser));
}

// The normal row height is taken from the list here, so the menu has to be built while the list
// still has its normal rows. The items must exist before they are connected, hence the order of
// the two setup calls.
LocationsListMenu::LocationsListMenu(LocationsBrowse& browse)
    : QMenu(u"&List"_s, &browse)
    , m_browse(browse)
    , m_list(browse.list())
    , m_normalRowHeight(browse.list()->verticalHeader()->defaultSectionSize()) {
    setObjectName(u"listMenu"_s);
    setupActions();
    setupConnections();
    m_list->installEventFilter(this);
}

QAction* LocationsListMenu::addItem(const QString& text, const QString& name) {
    auto* action = addAction(text);
    action->setObjectName(name);
    return action;
}

// The key names are only shown: the keys themselves belong to the list, not to the menu.
void LocationsListMenu::setupActions() {
    m_sortAscending = addItem(u"Sort &Ascending"_s, u"sortAscending"_s);
    m_sortDescending = addItem(u"Sort &Descending"_s, u"sortDescending"_s);
    addSeparator();
    m_bestFit = addItem(u"&Best Fit\tAlt+F11"_s, u"bestFit"_s);
    m_defaultLayout = addItem(u"Default &Layout\tAlt+F12"_s, u"defaultLayout"_s);
    m_compact = addItem(u"&Compact Rows\tAlt+C"_s, u"compactRows"_s);
    m_compact->setCheckable(true);
    // The browse must already have its column chooser when this menu is constructed, since its
    // submenu is fetched here.
    addMenu(m_browse.columnChooser()->menu());
    addSeparator();
    m_exportText = addItem(u"Export as &Text..."_s, u"exportText"_s);
    m_exportHtml = addItem(u"Export as &HTML..."_s, u"exportHtml"_s);
    addSeparator();
    m_filter = addItem(u"&Filter..."_s, u"filter"_s);
}

void LocationsListMenu::setupConnections() {
    connect(this, &QMenu::aboutToShow, this, &LocationsListMenu::updateItems);
    connect(m_sortAscending, &QAction::triggered, this,
            [this] { m_browse.applyColumnSort(currentColumn(), false); });
    connect(m_sortDescending, &QAction::triggered, this,
            [this] { m_browse.applyColumnSort(currentColumn(), true); });
    connect(m_bestFit, &QAction::triggered, &m_browse, &LocationsBrowse::bestFit);
    connect(m_defaultLayout, &QAction::triggered, &m_browse, &LocationsBrowse::restoreDefaultLayout);
    // The triggered signal passes the item's new checked state, which becomes the wanted row
    // height.
    connect(m_compact, &QAction::triggered, this, &LocationsListMenu::setCompact);
    connect(m_exportText, &QAction::triggered, this,
            [this] { exportVisible(exporting::ListTableWriter::Format::Text); });
    connect(m_exportHtml, &QAction::triggered, this,
            [this] { exportVisible(exporting::ListTableWriter::Format::Html); });
    // Going through the button keeps one path to the query; Qt ignores a click on a disabled
    // button.
    connect(m_filter, &QAction::triggered, this, [this] { m_browse.button(u"queryButton"_s)->click(); });
}

void LocationsListMenu::updateItems() {
    m_filter->setEnabled(m_browse.button(u"queryButton"_s)->isEnabled());
    // Alt+C changes the rows without touching this item, so the check mark is brought up to date
    // just before the menu shows. Setting it does not emit triggered, so setCompact is not called
    // again.
    m_compact->setChecked(isCompact());
}

// The highlighted cell's column, else the column the list is sorted by, else the description.
int LocationsListMenu::currentColumn() const {
    const auto current = m_browse.list()->currentIndex();
    if (current.isValid()) {
        return current.column();
    }
    return m_browse.source().sortColumn().value_or(1);
}

void LocationsListMenu::popUpAtList() {
    auto* list = m_browse.list();
    const auto current = list->currentIndex();
    // The cell's rectangle is in viewport coordinates, which is why the viewport does the mapping
    // to the screen. Without a current cell the menu opens at the viewport's top left corner.
    const QPoint at = current.isValid() ? list->visualRect(current).bottomLeft() : QPoint(0, 0);
    popup(list->viewport()->mapToGlobal(at));
}

bool LocationsListMenu::isCompact() const {
    return m_browse.list()->verticalHeader()->defaultSectionSize() != m_normalRowHeight;
}

void LocationsListMenu::setCompact(bool compact) {
    // applyRowHeight switches to the other height instead of taking one, so it may be called only
    // when the wanted state differs from the present one. The choice is written in either case.
    if (compact != isCompact()) {
        applyRowHeight();
    }
    (void)m_browse.context().positions().writeEntry(LocationsBrowse::Procedure, DisplayEntry,
                                                    compact ? CompactValue : "Normal");
}

void LocationsListMenu::restoreDisplay() {
    // Any stored value other than the compact one counts as normal rows. Nothing is written back
    // here.
    const bool compact =
        m_browse.context().positions().readEntry(LocationsBrowse::Procedure, DisplayEntry) == CompactValue;
    if (compact != isCompact()) {
        applyRowHeight();
    }
}

// Compact rows are as high as the text and no higher; the normal ones keep the list's padding.
void LocationsListMenu::applyRowHeight() {
    auto* header = m_browse.list()->verticalHeader();
    const int compactHeight = m_browse.list()->fontMetrics().height();
    // The present state is read before the header changes, because isCompact depends on the very
    // size set below.
    const int height = isCompact() ? m_normalRowHeight : compactHeight;
    // The minimum is only ever lowered, to make room for compact rows: with text 16 high, a
    // minimum of 20 becomes 16 and one of 12 stays 12.
    header->setMinimumSectionSize(std::min(compactHeight, header->minimumSectionSize()));
    header->setDefaultSectionSize(height);
}

// Collects the table as the user has arranged it: columns in their visual order, without hidden
// ones and icon columns, and with all the rows the model reports, not just those scrolled into
// view.
exporting::ListTable LocationsListMenu::visibleTable() const {
    const auto* header = m_browse.list()->horizontalHeader();
    const auto* model = m_browse.model();
    const auto& columns = model->format().columns();
    std::vector<int> shown;
    exporting::ListTable table;
    for (int position = 0; position < header->count(); ++position) {
        // The header is walked by visual position, but the model and the format are indexed by
        // logical column. If the screen order is 2, 0, 1 and column 0 is hidden, the export has
        // columns 2 and 1.
        const int logical = header->logicalIndex(position);
        if (header->isSectionHidden(logical) || columns[static_cast<std::size_t>(logical)].icon) {
            continue;
        }
        // Remembering the chosen columns keeps the cells of each row in step with the headers.
        shown.push_back(logical);
        table.headers.push_back(
            toStd(model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString()));
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        auto& cells = table.rows.emplace_back();
        for (const int column : shown) {
            cells.push_back(shell::trimmedRight(toStd(model->index(row, column).data().toString())));
        }
    }
    return table;
}

void LocationsListMenu::exportVisible(exporting::ListTableWriter::Format format) {
    const bool text = format == exporting::ListTableWriter::Format::Text;
    const QString name = fileChooser()(
        &m_browse, text ? u"Export the List as Text"_s : u"Export the List as HTML"_s,
        text ? u"Text files (*.txt);;All files (*)"_s : u"HTML files (*.html *.htm);;All files (*)"_s);
    // An empty name means no file was chosen, so nothing is written and no message appears.
    if (name.isEmpty()) {
        return;
    }
    if (const auto error = exporting::ListTableWriter(format).write(toStd(name), visibleTable())) {
        m_browse.context().errors().show(
            {.caption = "Export",
             .text = "The list could not be written to " + toStd(name) + ": " + exporting::errorText(error),
             .icon = shell::MessageIcon::Exclamation,
             .buttons = shell::MessageButtons::Ok});
    }
}

// Alt+M and Alt+C belong to the list while it has the focus; no control of the browse and no menu
// of the frame uses either letter.
bool LocationsListMenu::handlesKey(const QEvent* event) const {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The keypad flag is dropped before an exact comparison, so Ctrl+Alt+M or Shift+Alt+C does not
    // match.
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::AltModifier && (key->key() == Qt::Key_M || key->key() == Qt::Key_C);
}

bool LocationsListMenu::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested before handlesKey, which casts to a key event without checking.
    if (watched != m_list ||
        (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) ||
        !handlesKey(event)) {
        return QMenu::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override tells Qt to deliver the combination as an ordinary key press
        // instead of a shortcut. The action itself waits for that press, so it runs once.
        event->accept();
        return true;
    }
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_M) {
        popUpAtList();
    } else {
        setCompact(!isCompact());
    }
    return true;
}

} // namespace qv::gui
