#include "gui/shell/ListWindow.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/WindowPlacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {

ListWindow::ListWindow(ProgramContext& context, std::string procedure, shell::Request request,
                       QWidget* parent)
    : ProcedureWindow(context, std::move(procedure), request, parent)
    , m_list(new ListView(this)) {
    m_list->setObjectName(u"list"_s);
    setupButtons();
    setupConnections();
}

ListWindow::~ListWindow() {
    // The model reads through this window's session, which goes before the children do.
    m_list->setModel(nullptr);
    delete m_model;
}

void ListWindow::setupButtons() {
    const auto button = [this](const QString& text, const QString& name) {
        auto* created = new QPushButton(text, this);
        created->setObjectName(name);
        // In a dialog an auto-default button takes over Return when it has the focus; with that
        // off, Return stays with the button that setDefault() names.
        created->setAutoDefault(false);
        return created;
    };
    m_select = button(u"&Select"_s, u"selectButton"_s);
    m_insert = button(u"&Insert"_s, u"insertButton"_s);
    m_change = button(u"&Change"_s, u"changeButton"_s);
    m_delete = button(u"&Delete"_s, u"deleteButton"_s);
    m_close = button(u"Cl&ose"_s, u"closeButton"_s);
    m_select->setVisible(isSelectMode());
    // A list called to select is a dialog: Return selects, Escape cancels.
    if (isSelectMode()) {
        m_select->setDefault(true);
        setEscapeButton(m_close);
    }
    m_popup = new QMenu(this);
    // The popup shows its items in this order, and those appended later follow. Close is left out.
    m_popupItems = {{m_select}, {m_insert}, {m_change}, {m_delete}};
}

void ListWindow::setupConnections() {
    connect(m_insert, &QPushButton::clicked, this, [this] { callForm(shell::Request::Insert); });
    connect(m_change, &QPushButton::clicked, this, [this] { callForm(shell::Request::Change); });
    connect(m_delete, &QPushButton::clicked, this, [this] { callForm(shell::Request::Delete); });
    connect(m_select, &QPushButton::clicked, this, &ListWindow::selectCurrent);
    connect(m_close, &QPushButton::clicked, this, [this] {
        setResponse(shell::Response::Cancelled);
        closeWindow();
    });
    // click() does nothing on a disabled button, so the Change and Delete keys are ignored while
    // no record is highlighted.
    connect(m_list, &ListView::insertRequested, m_insert, &QPushButton::click);
    connect(m_list, &ListView::changeRequested, m_change, &QPushButton::click);
    connect(m_list, &ListView::deleteRequested, m_delete, &QPushButton::click);
    connect(m_list, &ListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            rowActivated();
        }
    });
    connect(m_list, &ListView::locatorTyped, this, [this](const QString& text) {
        if (m_model == nullptr) {
            return;
        }
        // Without a match the highlight stays where it was.
        if (const auto row = m_model->locate(text)) {
            m_list->setCurrentRow(*row);
        }
    });
    connect(m_list, &ListView::popupRequested, this, [this](const QPoint& at) { popupMenu()->popup(at); });
}

void ListWindow::useDefaultLayout() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* button : {m_select, m_insert, m_change, m_delete, m_close}) {
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
}

void ListWindow::setList(shell::ListFormat format, std::unique_ptr<ListSource> source) {
    // The view lets go of the old model before it is deleted, so it never holds a dangling one.
    // Deleting the model also drops its modelReset connection.
    m_list->setModel(nullptr);
    delete m_model;
    m_model = new ListModel(std::move(format), std::move(source), this);
    m_list->setModel(m_model);
    // setModel() gives the view a new selection model, so this connection must come after it and
    // be made again for each new list.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                updateButtons();
                Q_EMIT currentChanged(m_model->idAt(current.row()));
            });
    connect(m_model, &QAbstractItemModel::modelReset, this, &ListWindow::updateButtons);
    applyColumnWidths();
    updateButtons();
}

void ListWindow::applyColumnWidths() {
    m_list->applyFormatWidths();
}

void ListWindow::updateButtons() {
    // Insert is not touched here, as it needs no highlighted record.
    const bool onRecord = currentId() != 0;
    m_change->setEnabled(onRecord);
    m_delete->setEnabled(onRecord);
    m_select->setEnabled(onRecord);
}

std::int64_t ListWindow::currentId() const {
    return m_model == nullptr ? 0 : m_model->idAt(m_list->currentRow());
}

bool ListWindow::selectId(std::int64_t id) {
    if (m_model == nullptr) {
        return false;
    }
    const auto row = m_model->rowOf(id);
    if (row) {
        m_list->setCurrentRow(*row);
    }
    return row.has_value();
}

void ListWindow::forceReset() {
    if (m_model == nullptr) {
        return;
    }
    // Both are taken before reload(), which may move or clear the highlight: the id to find the
    // record again, the row as a fallback when it is gone.
    const auto id = currentId();
    const int row = m_list->currentRow();
    m_model->reload();
    if (selectId(id) || m_model->rowCount() == 0) {
        return;
    }
    // If the last of 8 rows (row 7) was deleted, 7 rows are left and the clamp gives row 6. The
    // empty list has returned above, since an upper bound of -1 would be invalid for std::clamp.
    m_list->setCurrentRow(std::clamp(row, 0, m_model->rowCount() - 1));
}

void ListWindow::setReceivesRefreshNotice(bool receives) {
    // Dropping the earlier connection first means that repeated calls with true still give one
    // reset per notice.
    disconnect(m_refresh);
    if (receives) {
        m_refresh = connect(&context().refreshNotice(), &RefreshNotice::refreshRequested, this,
                            &ListWindow::forceReset);
    }
}

void ListWindow::callForm(shell::Request request) {
    if (!m_formCaller) {
        return;
    }
    const std::int64_t id = request == shell::Request::Insert ? 0 : currentId();
    if (request != shell::Request::Insert && id == 0) {
        return;
    }
    // The form may end after this window has gone; the QPointer is null then and the result is
    // dropped.
    m_formCaller(*this, request, id,
                 [guard = QPointer<ListWindow>(this)](shell::Response response, std::int64_t record) {
                     if (guard) {
                         guard->afterForm(response, record);
                     }
                 });
}

// The reset runs whatever the response was. A completed insert then moves the highlight to the new
// record, while an id that is no longer in the list leaves the row chosen by forceReset().
void ListWindow::afterForm(shell::Response response, std::int64_t id) {
    forceReset();
    if (response == shell::Response::Completed && id != 0) {
        selectId(id);
    }
    m_list->setFocus();
}

void ListWindow::rowActivated() {
    if (isSelectMode()) {
        selectCurrent();
    } else {
        m_change->click();
    }
}

void ListWindow::selectCurrent() {
    if (currentId() == 0) {
        return;
    }
    setResponse(shell::Response::Completed, currentId());
    closeWindow();
}

void ListWindow::appendPopupItem(QAbstractButton* button) {
    m_popupItems.push_back({button});
}

void ListWindow::appendPopupSeparator() {
    m_popupItems.push_back({nullptr});
}

QMenu* ListWindow::popupMenu() {
    // The menu is rebuilt at each call, and clear() deletes the actions it owns, so pointers to
    // earlier actions must not be kept.
    m_popup->clear();
    for (const auto& item : m_popupItems) {
        if (item.button.isNull()) {
            m_popup->addSeparator();
            continue;
        }
        QAbstractButton* button = item.button;
        // isHidden() is true only for a button hidden itself, such as Select outside select mode;
        // isVisible() would also be false while the window is not shown.
        if (button->isHidden()) {
            continue;
        }
        auto* action = m_popup->addAction(button->text());
        action->setEnabled(button->isEnabled());
        connect(action, &QAction::triggered, button, &QAbstractButton::click);
    }
    return m_popup;
}

bool ListWindow::start() {
    if (!isSelectMode() && context().runningWindows().bringForward(procedure())) {
        deleteLater();
        return false;
    }
    if (m_model != nullptr) {
        m_model->reload();
        m_list->setCurrentRow(0);
    }
    // The list is the window's content: a screen reader names it after the window.
    if (m_list->accessibleName().isEmpty()) {
        m_list->setAccessibleName(windowTitle());
    }
    if (!ProcedureWindow::start()) {
        return false;
    }
    if (!isSelectMode()) {
        context().runningWindows().add(procedure(), frameWindow());
    }
    m_list->setFocus();
    return true;
}

} // namespace qv::gui
