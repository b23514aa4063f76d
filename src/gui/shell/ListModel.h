#pragma once

#include "gui/shell/ListSource.h"
#include "shell/DialogUnits.h"
#include "shell/ListFormat.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QIcon>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qv::gui {

// A list of records in one order, as many as there are: the ids are read once per reset, the rows
// by id when they come into view, and a small cache keeps the rows last shown.
class ListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int cachedRows = 512;

    ListModel(shell::ListFormat format, std::unique_ptr<ListSource> source, QObject* parent = nullptr);
    ~ListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The icons of icon columns; a cell's number picks one, counting from 1.
    void setIcons(QList<QIcon> icons) { m_icons = std::move(icons); }
    // What a screen reader says for each icon (in the same order), and for the header of an icon
    // column that shows none.
    void setIconTexts(QStringList texts, QString header) {
        m_iconTexts = std::move(texts);
        m_iconHeader = std::move(header);
    }

    // Reads the ids of the list again and forgets every cached row.
    void reload();

    std::int64_t idAt(int row) const;
    std::optional<int> rowOf(std::int64_t id) const;
    // The row that typing `typed` moves to.
    std::optional<int> locate(const QString& typed) const;

    ListSource& source() { return *m_source; }
    const shell::ListFormat& format() const { return m_format; }
    int columnWidth(int column, const shell::FontMetrics& metrics) const;
    std::size_t loadedRowCount() const { return m_loads; }

private:
    const ListRow* rowAt(int row) const;
    QVariant display(const ListRow& row, int column) const;
    QVariant decoration(const ListRow& row, int column) const;
    std::optional<qsizetype> iconIndex(const ListRow& row, int column) const;

    shell::ListFormat m_format;
    std::unique_ptr<ListSource> m_source;
    std::vector<std::int64_t> m_ids;
    QList<QIcon> m_icons;
    QStringList m_iconTexts;
    QString m_iconHeader;
    mutable QCache<std::int64_t, ListRow> m_cache;
    mutable std::size_t m_loads = 0;
};

} // namespace qv::gui
