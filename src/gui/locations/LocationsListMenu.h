#pragma once

#include "export/ListTableWriter.h"
#include "gui/shell/FileDialogs.h"

#include <QMenu>

namespace qv::gui {

class LocationsBrowse;

// The list's own menu on the locations browse (Alt+M, and "&List" in its popup menu): sorting by
// the highlighted column, the layout keys, the columns to show, exporting the rows as shown, the
// query as a filter, and the compact row display that Alt+C switches.
class LocationsListMenu final : public QMenu {
    Q_OBJECT
public:
    static constexpr const char* DisplayEntry = "Display?Browse:1";

    // Asks for the export file's name; empty when the user cancels. Tests answer it instead.
    static void setFileChooser(FileChooser chooser);

    explicit LocationsListMenu(LocationsBrowse& browse);

    void popUpAtList();
    bool isCompact() const;
    // Switches the row display and remembers it for the next opening.
    void setCompact(bool compact);
    void restoreDisplay();

    // The visible columns, in the order they show, with the rows of the current order and filters.
    exporting::ListTable visibleTable() const;
    void exportVisible(exporting::ListTableWriter::Format format);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addItem(const QString& text, const QString& name);
    void setupActions();
    void setupConnections();
    void updateItems();
    int currentColumn() const;
    void applyRowHeight();
    bool handlesKey(const QEvent* event) const;

    LocationsBrowse& m_browse;
    QWidget* m_list = nullptr;
    int m_normalRowHeight = 0;
    QAction* m_sortAscending = nullptr;
    QAction* m_sortDescending = nullptr;
    QAction* m_bestFit = nullptr;
    QAction* m_defaultLayout = nullptr;
    QAction* m_exportText = nullptr;
    QAction* m_exportHtml = nullptr;
    QAction* m_filter = nullptr;
    QAction* m_compact = nullptr;
};

} // namespace qv::gui
