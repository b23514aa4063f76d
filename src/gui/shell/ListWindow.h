#pragma once

#include "gui/shell/ListModel.h"
#include "gui/shell/ListView.h"
#include "gui/shell/ProcedureWindow.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QMenu;
class QPushButton;

namespace qv::gui {

class ListWindow;

// Calls the list's form for a request on a record (0 for an insert). The form ends through `done`.
using FormCaller =
    std::function<void(ListWindow& caller, shell::Request request, std::int64_t id, WindowContinuation done)>;

// A window around one list of records: the list in one order, the locator, Insert/Change/Delete
// (buttons, keys, double-click and popup menu) calling the list's form, a forced reset that keeps
// the highlighted record, and, when called to select, a Select button that hands the record back.
class ListWindow : public ProcedureWindow {
    Q_OBJECT
public:
    ListWindow(ProgramContext& context, std::string procedure, shell::Request request = shell::Request::None,
               QWidget* parent = nullptr);
    ~ListWindow() override;

    void setList(shell::ListFormat format, std::unique_ptr<ListSource> source);
    ListModel* model() const { return m_model; }
    ListView* list() const { return m_list; }

    QPushButton* insertButton() const { return m_insert; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* closeButton() const { return m_close; }
    bool isSelectMode() const { return request() == shell::Request::Select; }

    void setFormCaller(FormCaller caller) { m_formCaller = std::move(caller); }
    // Runs the form for `request` on the highlighted record, then re-reads the list on the record.
    void callForm(shell::Request request);

    // Items that copy a button's text, enabled state and action into the popup menu.
    void appendPopupItem(QAbstractButton* button);
    void appendPopupSeparator();
    // The popup menu as it would show now.
    QMenu* popupMenu();

    std::int64_t currentId() const;
    bool selectId(std::int64_t id);
    // Re-reads the list, keeping the highlighted record where it still exists.
    void forceReset();
    // Every open list that receives the refresh notice answers it with a forced reset.
    void setReceivesRefreshNotice(bool receives);

    // A list that runs already is brought forward instead (unless called to select).
    bool start() override;

    // The list above a row of its buttons, for windows without a layout of their own.
    void useDefaultLayout();

signals:
    // The highlight moved to record `id` (0 for none); the window loads it into its record buffer.
    void currentChanged(std::int64_t id);

protected:
    // A double-click on a row: Select when selecting, else Change.
    virtual void rowActivated();

private:
    void setupButtons();
    void setupConnections();
    void applyColumnWidths();
    void updateButtons();
    void afterForm(shell::Response response, std::int64_t id);
    void selectCurrent();

    struct PopupItem {
        QPointer<QAbstractButton> button;
    };

    ListView* m_list = nullptr;
    ListModel* m_model = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_select = nullptr;
    QPushButton* m_close = nullptr;
    QMenu* m_popup = nullptr;
    std::vector<PopupItem> m_popupItems;
    FormCaller m_formCaller;
    QMetaObject::Connection m_refresh;
};

} // namespace qv::gui
