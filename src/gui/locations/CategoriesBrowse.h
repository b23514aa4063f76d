#pragma once

#include "gui/shell/ListWindow.h"

class QPushButton;
class QTabWidget;

namespace qv::gui {

// BrowseCategories: the categories in name order, edited through UpdateCategories; one category's
// locations open in BrowseURL:K_Category.
class CategoriesBrowse final : public ListWindow {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "BrowseCategories";

    explicit CategoriesBrowse(ProgramContext& context, QWidget* parent = nullptr);

    QPushButton* locationsButton() const { return m_locations; }
    QTabWidget* sheet() const { return m_sheet; }

    bool start() override;

private:
    void setupLayout();
    void setupConnections();
    void openLocations();

    QPushButton* m_locations;
    QTabWidget* m_sheet;
};

} // namespace qv::gui
