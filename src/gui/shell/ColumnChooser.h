#pragma once

#include <QObject>
#include <QStringList>

#include <string>

class QMenu;
class QTableView;

namespace qv::shell {
class PositionStore;
}

namespace qv::gui {

// Which columns a list shows: a menu of its headings with a check mark each, opened by a
// right-click on the headings (or as a submenu elsewhere). The choice is kept under `entry` of the
// procedure's section in POSITION.INI; until the user makes one, the columns `hiddenAtFirst` stay
// hidden. An icon column (no heading) always shows.
class ColumnChooser final : public QObject {
    Q_OBJECT
public:
    ColumnChooser(QTableView& list, shell::PositionStore& positions, std::string procedure, std::string entry,
                  QStringList hiddenAtFirst, QObject* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    // Applies the kept choice, else the first one.
    void restore();
    // Shows or hides the column under `heading`, and keeps the choice.
    void setShown(const QString& heading, bool shown);
    bool isShown(const QString& heading) const;
    // The first choice again, kept.
    void restoreFirstChoice();

private:
    void fillMenu();
    void apply(const QStringList& hidden);
    void save() const;
    int columnOf(const QString& heading) const;
    QString headingOf(int column) const;

    QTableView& m_list;
    shell::PositionStore& m_positions;
    std::string m_procedure;
    std::string m_entry;
    QStringList m_hiddenAtFirst;
    QMenu* m_menu;
};

} // namespace qv::gui
