#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

class QLineEdit;
class QTimer;

namespace qv::gui {

class ListWindow;
class LocationsListSource;

// The search box of the locations browse: every word typed must start a word of a location's
// description, address, category, keyword, site information, comments or custom fields. The list
// follows 150 ms after the last key, in the order of the current tab; Ctrl+F, and "/" in the list,
// put the cursor in the box, Escape there clears it and shows the whole list again.
class LocationsSearch final : public QObject {
    Q_OBJECT
public:
    static constexpr int DelayMilliseconds = 150;

    LocationsSearch(ListWindow& browse, LocationsListSource& source);

    QLineEdit* box() const { return m_box; }
    // Searches for the box's words now instead of after the delay.
    void apply();
    void clear();
    // "12 of 300 locations" while searching; empty otherwise.
    QString countText(std::int64_t shown) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusBox();

    ListWindow& m_browse;
    LocationsListSource& m_source;
    QLineEdit* m_box = nullptr;
    QTimer* m_delay = nullptr;
    QString m_applied;
};

} // namespace qv::gui
