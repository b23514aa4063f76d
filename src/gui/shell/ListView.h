#pragma once

#include <QElapsedTimer>
#include <QTableView>

namespace qv::gui {

// The table view of a list window: one row highlighted at a time, fixed row heights (so a million
// rows cost nothing until shown), and the list's own keys.
class ListView final : public QTableView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    int currentRow() const;
    void setCurrentRow(int row);

    // The width a column has in the list's own layout: its list format's, never narrower than its
    // heading (with room for the sort mark). For a view over a ListModel.
    int formatWidth(int column) const;
    int headingWidth(int column) const;
    // Every column at its format width, resizable where the format says so.
    void applyFormatWidths();
    // How long after a letter the next one still adds to the same search.
    void setTypeAheadMilliseconds(int milliseconds) { m_typeAheadMilliseconds = milliseconds; }

    // Each column as wide as the rows in view need, no wider than `widest` and never narrower than its
    // format width; nothing changes while the list has no rows.
    void fitColumnsToContents(int widest);

signals:
    void insertRequested();
    void changeRequested();
    void deleteRequested();
    void locatorTyped(const QString& text);
    void popupRequested(const QPoint& globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyboardSearch(const QString& search) override;

private:
    int lastRow();

    QString m_typed;
    QElapsedTimer m_typedTimer;
    int m_typeAheadMilliseconds = 1000;
};

} // namespace qv::gui
