/*
 * Presents the records of a ListSource as a Qt table. reload() reads the ids, which fix the number
 * and order of the rows; until its first call the list is empty. data() then turns a row into its
 * id, gets the cells through rowAt() and its cache, and passes them to display() or decoration().
 * Cells stay as loaded until they are evicted or reload() is called.
 */
#include "gui/shell/ListModel.h"

#include "gui/shell/QtStrings.h"
#include "shell/Picture.h"

#include <algorithm>

namespace qv::gui {
namespace {

Qt::Alignment alignmentOf(shell::ColumnAlignment alignment) {
    switch (alignment) {
    case shell::ColumnAlignment::Right:
    case shell::ColumnAlignment::Decimal:
        return Qt::AlignRight | Qt::AlignVCenter;
    case shell::ColumnAlignment::Centre:
        return Qt::AlignCenter;
    case shell::ColumnAlignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

std::string formatted(const std::string& picture, const ListValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return picture.empty() ? std::to_string(*number) : shell::formatPicture(picture, *number);
    }
    const auto& text = std::get<std::string>(value);
    return picture.empty() ? text : shell::formatPicture(picture, text);
}

} // namespace

ListModel::ListModel(shell::ListFormat format, std::unique_ptr<ListSource> source, QObject* parent)
    : QAbstractTableModel(parent)
    , m_format(std::move(format))
    , m_source(std::move(source))
    , m_cache(cachedRows) {}

ListModel::~ListModel() = default;

int ListModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_format.columns().size());
}

void ListModel::reload() {
    // Ids and cache change together inside the reset, so views drop their old indexes and ask for
    // everything anew.
    beginResetModel();
    m_cache.clear();
    m_ids = m_source->orderedIds();
    endResetModel();
}

// 0 means no such row, and rowAt() relies on it, so no record may have the id 0.
std::int64_t ListModel::idAt(int row) const {
    return row >= 0 && row < static_cast<int>(m_ids.size()) ? m_ids[static_cast<std::size_t>(row)] : 0;
}

// Searches the ids from the front, so the cost grows with the list.
std::optional<int> ListModel::rowOf(std::int64_t id) const {
    const auto found = std::find(m_ids.begin(), m_ids.end(), id);
    if (found == m_ids.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - m_ids.begin());
}

std::optional<int> ListModel::locate(const QString& typed) const {
    if (m_ids.empty()) {
        return std::nullopt;
    }
    const auto id = m_source->locate(toStd(typed));
    if (!id) {
        // Nothing at or after the text: the end of the list.
        return static_cast<int>(m_ids.size()) - 1;
    }
    // Empty if the source finds a record that was not there at the last reload().
    return rowOf(*id);
}

// The cache owns the returned row, and a later load or reload() may delete it, so use it before
// the next call.
const ListRow* ListModel::rowAt(int row) const {
    const auto id = idAt(row);
    if (id == 0) {
        return nullptr;
    }
    if (auto* cached = m_cache.object(id)) {
        return cached;
    }
    auto loaded = std::make_unique<ListRow>();
    ++m_loads;
    // A record that is gone is cached as a row without cells: it shows blank and is not asked for
    // again while cached.
    if (!m_source->loadRow(id, *loaded)) {
        loaded->clear();
    }
    auto* result = loaded.get();
    // Each row costs 1, so the cache's limit counts rows, and the new one always fits.
    m_cache.insert(id, loaded.release());
    return result;
}

QVariant ListModel::display(const ListRow& row, int column) const {
    const auto& definition = m_format.columns()[static_cast<std::size_t>(column)];
    if (definition.icon || static_cast<std::size_t>(column) >= row.size()) {
        return {};
    }
    return toQt(formatted(definition.picture, row[static_cast<std::size_t>(column)]));
}

// Cell value 1 gives index 0; a text, 0 or a negative number gives none. Callers check the upper
// end themselves, since icons and their texts are separate lists.
std::optional<qsizetype> ListModel::iconIndex(const ListRow& row, int column) const {
    const auto& definition = m_format.columns()[static_cast<std::size_t>(column)];
    if (!definition.icon || static_cast<std::size_t>(column) >= row.size()) {
        return std::nullopt;
    }
    const auto* number = std::get_if<std::int64_t>(&row[static_cast<std::size_t>(column)]);
    if (number == nullptr || *number < 1) {
        return std::nullopt;
    }
    return static_cast<qsizetype>(*number - 1);
}

QVariant ListModel::decoration(const ListRow& row, int column) const {
    const auto icon = iconIndex(row, column);
    if (!icon || *icon >= m_icons.size()) {
        return {};
    }
    return m_icons[*icon];
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    // Answered from the format alone, so asking for alignment loads no record.
    if (role == Qt::TextAlignmentRole) {
        const auto& definition = m_format.columns()[static_cast<std::size_t>(index.column())];
        return QVariant::fromValue(alignmentOf(definition.alignment));
    }
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    const auto* row = rowAt(index.row());
    if (row == nullptr) {
        return {};
    }
    if (role == Qt::AccessibleTextRole) {
        const auto icon = iconIndex(*row, index.column());
        return icon && *icon < m_iconTexts.size() ? QVariant(m_iconTexts[*icon]) : QVariant();
    }
    return role == Qt::DisplayRole ? display(*row, index.column()) : decoration(*row, index.column());
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const auto& definition = m_format.columns()[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) {
        return toQt(definition.header.value_or(std::string()));
    }
    // An icon column without a heading still has a name to be read aloud.
    if (role == Qt::AccessibleTextRole && definition.icon && definition.header.value_or(std::string()).empty()) {
        return m_iconHeader;
    }
    if (role == Qt::TextAlignmentRole) {
        // A heading without an alignment of its own follows its column.
        return QVariant::fromValue(alignmentOf(definition.headerAlignment.value_or(definition.alignment)));
    }
    return {};
}

int ListModel::columnWidth(int column, const shell::FontMetrics& metrics) const {
    return shell::dialogToPixelsX(m_format.columns()[static_cast<std::size_t>(column)].width, metrics);
}

} // namespace qv::gui
