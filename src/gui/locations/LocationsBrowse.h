#pragma once

#include "gui/shell/ListWindow.h"
#include "store/Records.h"

#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;

namespace qv::linkcheck {
struct LinkVerdict;
}

namespace qv::gui {

class LocationsDragDrop;
class ColumnChooser;
class LocationsListMenu;
class LocationsListSource;
class LocationsSearch;

// BrowseQUORVA: every location in five orders, a category view, a query, and the actions on the
// highlighted location: edit, copy a field, launch, test, print, and capture from a browser.
class LocationsBrowse final : public ListWindow {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "BrowseQUORVA";
    static constexpr const char* OriginalFormatEntry = "SRCFOriginal?Browse:1";
    static constexpr const char* FormatEntry = "SRCF?Browse:1";
    static constexpr const char* SortEntry = "Sort?Browse:1";
    static constexpr const char* HiddenEntry = "Hidden?Browse:1";
    // The heading of the column of URL:LastError, hidden until the user shows it.
    static constexpr const char* LastErrorHeading = "Last Error";
    // The list format built into the program.
    static const char* builtInFormat();

    explicit LocationsBrowse(ProgramContext& context, shell::Request request = shell::Request::None,
                             QWidget* parent = nullptr);
    ~LocationsBrowse() override;

    bool start() override;

    QTabWidget* sheet() const { return m_sheet; }
    QComboBox* actions() const { return m_actions; }
    QAbstractButton* button(const QString& objectName) const;
    QToolBar* toolBar() const { return m_toolBar; }
    LocationsListSource& source() const;

    // The category that the Category tab shows.
    const std::string& category() const { return m_category; }
    void setCategory(std::string category);
    const std::string& queryText() const { return m_queryText; }
    // Applies a confirmed query, as the query dialog does on Finish; false when it does not compile.
    bool applyQuery(const std::string& expression);
    void resetQuery();

    void copyToClipboard();
    void launch();
    void testLink();
    void sortByColumn(int column);
    void applyColumnSort(int column, bool descending);
    // Best-fit column widths (Alt+F11), and the program's own layout back (Alt+F12).
    void bestFit();
    void restoreDefaultLayout();
    LocationsListMenu* listMenu() const { return m_listMenu; }
    LocationsSearch* search() const { return m_search; }
    ColumnChooser* columnChooser() const { return m_columns; }
    // The highlighted locations, the current one when none is selected.
    std::vector<std::int64_t> selectedIds() const;
    // Update Moved Locations for the selected locations: each takes its moved-to address.
    void updateMovedLocations();
    // The failed locations (a query) with the column that says why.
    void showFailed();
    // Files dropped on the list: Internet shortcuts become locations, anything else is ignored.
    void dropFiles(const QList<QUrl>& urls);
    // The list layout as it is now, in the list-format text.
    std::string currentFormat() const;
    // "300 locations", or with a query "12 of 300 locations match the query".
    static QString countText(std::int64_t shown, std::optional<std::int64_t> withoutQuery);

protected:
    void rowActivated() override;
    void closing() override;

private:
    void setupLayout();
    void setupActions();
    void setupConnections();
    void setupPopup();
    void setupLayoutKeys();
    void setUpQueryFields();
    QWidget* buttonRow();
    QWidget* actionsGroup();
    void selectTab();
    void applyOrder();
    bool restoreLayout();
    void fitFirstLayout();
    void showCount();
    void restoreSort();
    void updateQueryButtons();
    void selectCategory();
    void runQueryWizard();
    void captureFromBrowser();
    void printLocations();
    bool loadCurrent(store::LocationsRecord& record);
    void launchTarget(const std::string& target);
    void markVisited(const store::LocationsRecord& record);
    void storeTestResult(std::int64_t id, const linkcheck::LinkVerdict& verdict);
    void addUpdateMovedItem(QMenu* popup);

    LocationsListSource* m_source = nullptr;
    QToolBar* m_toolBar = nullptr;
    QTabWidget* m_sheet = nullptr;
    QComboBox* m_actions = nullptr;
    QCheckBox* m_showPasswords = nullptr;
    LocationsListMenu* m_listMenu = nullptr;
    LocationsSearch* m_search = nullptr;
    LocationsDragDrop* m_dragDrop = nullptr;
    ColumnChooser* m_columns = nullptr;
    QAction* m_updateMoved = nullptr;
    std::string m_category;
    std::string m_queryText;
    bool m_queryAvailable = true;
};

} // namespace qv::gui
