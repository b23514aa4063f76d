/*
 * Shows the groups of duplicates as a two-level tree and reads a group's records from the store
 * only when they are first needed. The groups keep their places in m_groups for the model's whole
 * life; hiding one only takes its place out of m_rows. Group indexes carry internal id 0 and
 * member indexes their group's place plus one, so a member index still names its group after rows
 * above have gone. m_rowOf turns such a place back into a row and has to be rebuilt after each
 * change to m_rows.
 */
#include "gui/locations/DuplicatesModel.h"

#include "gui/shell/QtStrings.h"
#include "shell/Picture.h"
#include "store/Table.h"

#include <algorithm>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace qv::gui {

DuplicatesModel::DuplicatesModel(store::Session& session, std::vector<locations::DuplicateGroup> groups,
                                 QObject* parent)
    : QAbstractItemModel(parent)
    , m_session(session) {
    m_groups.reserve(groups.size());
    for (auto& found : groups) {
        m_groups.push_back({.found = std::move(found)});
        m_rows.push_back(m_rows.size());
    }
    rebuildRowOf();
}

void DuplicatesModel::rebuildRowOf() {
    // Places no longer in m_rows keep -1. With three groups and the middle one removed, m_rows is
    // {0, 2} and m_rowOf becomes {0, -1, 1}.
    m_rowOf.assign(m_groups.size(), -1);
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        m_rowOf[m_rows[row]] = static_cast<int>(row);
    }
}

void DuplicatesModel::load(Group& group) {
    if (group.loaded) {
        return;
    }
    // Set before reading, so a record that can't be fetched is not tried again until reload()
    // clears the flag.
    group.loaded = true;
    auto& locations = m_session.locations();
    store::TableUse use(locations);
    for (const auto id : group.found.members) {
        // The entry is added even when the fetch fails, and stays blank then. This keeps members
        // in step with found.members, whose positions are the child rows.
        auto& record = group.members.emplace_back();
        if (locations.fetchById(id, record) != store::StoreResult::Ok) {
            record = {};
        }
    }
    // After a reload the user's choice stands, by its position in the group; without one the
    // default is picked again from the fresh records.
    if (!group.chosen) {
        group.kept = locations::defaultKeep(group.members);
    }
}

int DuplicatesModel::groupRow(const QModelIndex& index) const {
    if (!index.isValid()) {
        return -1;
    }
    if (index.internalId() == 0) {
        return index.row();
    }
    // The result is -1 when the member's group has been removed, the same as for no index.
    return m_rowOf[index.internalId() - 1];
}

QModelIndex DuplicatesModel::groupIndex(int row) const {
    return row >= 0 && row < groupCount() ? createIndex(row, 0, quintptr{0}) : QModelIndex();
}

const locations::DuplicateGroup& DuplicatesModel::group(int row) const {
    return m_groups[m_rows[static_cast<std::size_t>(row)]].found;
}

locations::DuplicateMerge DuplicatesModel::merge(int row) {
    auto& group = groupAt(row);
    load(group);
    std::vector<store::LocationsRecord> present;
    // Locations that are gone are left out, so the kept position has to be counted anew. Row ids
    // {0, 7, 9} with kept 2 give the members {7, 9} with kept 1. If the kept location itself is
    // gone, the first one present takes its role.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < group.members.size(); ++i) {
        if (group.members[i].identity.rowId == 0) {
            continue;
        }
        if (i == group.kept) {
            kept = present.size();
        }
        present.push_back(group.members[i]);
    }
    return locations::DuplicateMerge(std::move(present), kept);
}

void DuplicatesModel::reload(int row) {
    auto& group = groupAt(row);
    group.loaded = false;
    group.members.clear();
    // The records are not read here: dataChanged makes the view ask for the rows again, and data()
    // then loads the group. The range comes from the ids found, as members is empty now.
    const auto parentIndex = groupIndex(row);
    emit dataChanged(index(0, 0, parentIndex),
                     index(static_cast<int>(group.found.members.size()) - 1, ColumnCount - 1, parentIndex));
}

std::vector<std::int64_t> DuplicatesModel::chosenIds() const {
    std::vector<std::int64_t> ids;
    for (const auto place : m_rows) {
        const auto& group = m_groups[place];
        // A group reloaded but not yet shown again has no members, hence the size check; it
        // reports 0 like a group without a choice. A chosen location that is gone also gives 0,
        // its blank record's id.
        ids.push_back(
            group.chosen && group.kept < group.members.size() ? group.members[group.kept].identity.rowId : 0);
    }
    return ids;
}

void DuplicatesModel::removeGroup(int row) {
    if (row < 0 || row >= groupCount()) {
        return;
    }
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    // Has to come before endRemoveRows(), after which views may call parent(), which relies on
    // m_rowOf. The entry in m_groups stays, or the places held by other indexes would shift.
    rebuildRowOf();
    endRemoveRows();
}

void DuplicatesModel::removeGroups(const std::vector<std::int64_t>& merged) {
    const std::unordered_set<std::int64_t> gone(merged.begin(), merged.end());
    // The rows to go may lie anywhere in the list, so the model is reset as a whole. Views lose
    // their current index and expanded rows by this and must set them again.
    beginResetModel();
    // A group is known by the first id found in it, so each group needs at least one.
    std::erase_if(m_rows,
                  [&](std::size_t place) { return gone.contains(m_groups[place].found.members.front()); });
    rebuildRowOf();
    endResetModel();
}

QModelIndex DuplicatesModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= ColumnCount || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < groupCount() ? createIndex(row, column, quintptr{0}) : QModelIndex();
    }
    if (parent.internalId() != 0 || parent.row() >= groupCount()) {
        return {};
    }
    const auto place = m_rows[static_cast<std::size_t>(parent.row())];
    if (row >= static_cast<int>(m_groups[place].found.members.size())) {
        return {};
    }
    // The plus one keeps the group at place 0 apart from the id 0 of group rows.
    return createIndex(row, column, static_cast<quintptr>(place + 1));
}

QModelIndex DuplicatesModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    const int row = m_rowOf[child.internalId() - 1];
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr{0});
}

int DuplicatesModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return groupCount();
    }
    // Only the first column of a group row has children; locations have none.
    if (parent.internalId() != 0 || parent.column() != 0) {
        return 0;
    }
    // Counted from the ids found, so asking for the size of a group does not read its records.
    return static_cast<int>(m_groups[m_rows[static_cast<std::size_t>(parent.row())]].found.members.size());
}

int DuplicatesModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant DuplicatesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (index.internalId() == 0) {
        if (role != Qt::DisplayRole || index.column() != 0) {
            return {};
        }
        const auto& group = m_groups[m_rows[static_cast<std::size_t>(index.row())]];
        return toQt(group.found.normal) + u"  ("_s + QString::number(group.found.members.size()) +
               u" locations)"_s;
    }
    // data() is const, but the first request for a member, whatever its role, has to fill in the
    // group's records.
    auto& group = const_cast<DuplicatesModel*>(this)->m_groups[index.internalId() - 1];
    const_cast<DuplicatesModel*>(this)->load(group);
    if (index.row() >= static_cast<int>(group.members.size())) {
        return {};
    }
    const auto& record = group.members[static_cast<std::size_t>(index.row())];
    if (record.identity.rowId == 0) {
        return role == Qt::DisplayRole && index.column() == Description ? u"(no longer stored)"_s
                                                                        : QVariant();
    }
    if (role == Qt::CheckStateRole && index.column() == Description) {
        return static_cast<std::size_t>(index.row()) == group.kept ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::ToolTipRole && index.column() == Description) {
        return u"Check the location to keep"_s;
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case Description:
        return toQt(record.Description.str());
    case Location:
        return toQt(record.Location.str());
    case Category:
        return toQt(record.Category.str());
    case Rating:
        return toQt(shell::formatPicture("@N2b", record.Rating));
    case LastVisit:
        return toQt(shell::formatPicture("@d17", record.LastVisit));
    case LastValidated:
        return toQt(shell::formatPicture("@d17", record.LastValidated));
    default:
        return {};
    }
}

// Checking a location makes it the one kept; the others of its group lose their mark.
bool DuplicatesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Clearing a mark is refused, so the mark moves only by checking another location and a group
    // is not left without one.
    if (!index.isValid() || index.internalId() == 0 || role != Qt::CheckStateRole ||
        value.toInt() != Qt::Checked) {
        return false;
    }
    auto& group = m_groups[index.internalId() - 1];
    load(group);
    if (index.row() >= static_cast<int>(group.members.size()) ||
        group.members[static_cast<std::size_t>(index.row())].identity.rowId == 0) {
        return false;
    }
    group.kept = static_cast<std::size_t>(index.row());
    // Keeps load() from putting the default pick back after a reload.
    group.chosen = true;
    const auto parentIndex = parent(index);
    // The whole column of the group is announced, because the location that was checked before has
    // to lose its mark on screen too.
    emit dataChanged(this->index(0, Description, parentIndex),
                     this->index(static_cast<int>(group.members.size()) - 1, Description, parentIndex),
                     {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags DuplicatesModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() != 0 && index.column() == Description) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant DuplicatesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    // In the order of the Column enum, which indexes this array.
    static const char* const headers[] = {"Description", "Location",   "Category",
                                          "Rating",      "Last Visit", "Last Validated"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(headers[section]) : QVariant();
}

} // namespace qv::gui
