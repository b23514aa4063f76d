#pragma once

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
};

} // namespace qv::gui
