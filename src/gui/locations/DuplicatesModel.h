#pragma once

#include "locations/DuplicateFinder.h"
#include "locations/DuplicateMerge.h"
#include "store/Records.h"
#include "store/Session.h"

#include <QAbstractItemModel>

#include <cstddef>
#include <vector>

namespace qv::gui {

// The groups of duplicates as a tree: one row per group (its normal form), below it a row per
// location with a check mark on the one to keep. A group's records are read when it first shows.
class DuplicatesModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { Description, Location, Category, Rating, LastVisit, LastValidated, ColumnCount };

    DuplicatesModel(store::Session& session, std::vector<locations::DuplicateGroup> groups,
                    QObject* parent = nullptr);

    int groupCount() const { return static_cast<int>(m_rows.size()); }
    // The group row of `index` or of the group it belongs to; -1 for none.
    int groupRow(const QModelIndex& index) const;
    QModelIndex groupIndex(int row) const;
    const locations::DuplicateGroup& group(int row) const;
    // The merge of a group as it shows: its stored locations, the checked one kept.
    locations::DuplicateMerge merge(int row);
    // Reads the group's records again (after someone else changed one of them).
    void reload(int row);
    // The ids the user chose to keep, one per group row, 0 where the default pick holds.
    std::vector<std::int64_t> chosenIds() const;

    void removeGroup(int row);
    // Leaves only the groups whose first location's id is not in `merged`.
    void removeGroups(const std::vector<std::int64_t>& merged);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Group {
        locations::DuplicateGroup found;
        // One per id found; a location gone meanwhile has no id here.
        std::vector<store::LocationsRecord> members;
        std::size_t kept = 0;
        bool loaded = false;
        bool chosen = false;
    };

    // A group row's place in m_groups; a member's index carries it (plus one) as its internal id.
    Group& groupAt(int row) { return m_groups[m_rows[static_cast<std::size_t>(row)]]; }
    void load(Group& group);
    void rebuildRowOf();

    store::Session& m_session;
    std::vector<Group> m_groups;
    std::vector<std::size_t> m_rows; // the groups shown, by place in m_groups
    std::vector<int> m_rowOf;        // per place in m_groups its row, -1 when gone
};

} // namespace qv::gui
