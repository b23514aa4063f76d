/*
 * Shows the categories in a list with buttons to edit them, a tip box beside it and a button for
 * the locations of the current category. The constructor binds the list to its source, names the
 * form that edits a row, and then builds the layout and the connections. After construction the
 * window must be started, which also sets the first state of the locations button. That button
 * opens a second browse, and this list is reset when the second one reports back.
 */
#include "gui/locations/CategoriesBrowse.h"

#include "gui/locations/CategoryForm.h"
#include "gui/locations/CategoryLists.h"
#include "gui/locations/CategoryLocationsBrowse.h"
#include "gui/locations/PlacementTracking.h"
#include "gui/shell/ProgramContext.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

QWidget* tipBox() {
    auto* group = new QGroupBox(u"Tip:"_s);
    group->setObjectName(u"tip"_s);
    auto* layout = new QVBoxLayout(group);
    const QStringList lines = {
        u"You can optionally add HTML code by hand"_s,  u"or paste it in from your favorite editor."_s,
        u"HTML code can be positioned before or"_s,     u"after each category or category title."_s,
        u"In addition, if you add a category called"_s, u"\"_Before All\", you can position HTML code"_s,
        u"before anything is output (great for"_s,      u"backgrounds, sounds, frames, etc.)"_s};
    for (const auto& line : lines) {
        layout->addWidget(new QLabel(line, group));
    }
    layout->addStretch();
    return group;
}

} // namespace

CategoriesBrowse::CategoriesBrowse(ProgramContext& context, QWidget* parent)
    : ListWindow(context, Procedure, shell::Request::None, parent)
    , m_locations(new QPushButton(u"Locations for this Category"_s, this))
    , m_sheet(new QTabWidget(this)) {
    setObjectName(u"BrowseCategories"_s);
    setWindowTitle(u"Browse Categories"_s);
    useTable(session().categories());
    setList(categoryListFormat(u"121L|M~Category~@s50@1020L|M~Description~@s255@"_s),
            categoryListSource(session()));
    // The list window passes itself as the caller, and its continuation is handed on to the form,
    // so the form's result comes back to the list that asked.
    setFormCaller([](ListWindow& caller, shell::Request request, std::int64_t id, WindowContinuation done) {
        FormWindow::call(new CategoryForm(caller.context(), request, id), &caller, std::move(done));
    });
    // The connections follow the layout on purpose: adding the first tab already emits
    // currentChanged, which would otherwise try to move the focus to the list during construction.
    setupLayout();
    setupConnections();
    setReceivesRefreshNotice(true);
    // The count is taken again after each model reset. One row gives "1 category", while 0 and 2
    // rows give "0 categories" and "2 categories".
    connect(model(), &QAbstractItemModel::modelReset, this, [this] {
        const int count = model()->rowCount();
        setStatusText(QString::number(count) + (count == 1 ? u" category"_s : u" categories"_s));
    });
}

void CategoriesBrowse::setupLayout() {
    insertButton()->setText(u"&New"_s);
    changeButton()->setText(u"&Edit"_s);
    m_locations->setObjectName(u"locationsButton"_s);
    m_locations->setAutoDefault(false);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(list());
    m_sheet->setObjectName(u"sheet"_s);
    m_sheet->addTab(page, u"Category"_s);

    auto* side = new QVBoxLayout;
    auto* intro = new QLabel(u"Add, Edit, or Remove URL Categories here."_s);
    intro->setWordWrap(true);
    side->addWidget(intro);
    side->addWidget(tipBox());
    auto* top = new QHBoxLayout;
    top->addWidget(m_sheet, 1);
    top->addLayout(side);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_locations);
    buttons->addStretch();
    for (auto* button : {selectButton(), insertButton(), changeButton(), deleteButton(), closeButton()}) {
        buttons->addWidget(button);
    }
    // The layouts built above have no parent until they are added here; the window then becomes
    // the parent of the widgets in them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    resize(640, 380);
}

void CategoriesBrowse::setupConnections() {
    connect(m_locations, &QPushButton::clicked, this, &CategoriesBrowse::openLocations);
    connect(m_sheet, &QTabWidget::currentChanged, this, [this] {
        if (list()->isEnabled()) {
            list()->setFocus();
        }
    });
    connect(this, &ListWindow::currentChanged, this,
            [this](std::int64_t id) { m_locations->setEnabled(id != 0); });
}

bool CategoriesBrowse::start() {
    if (!ListWindow::start()) {
        return false;
    }
    savePlacementWhenMoved(*this);
    // The connection only follows later changes of the current row, so the button is set here once
    // for the row the list starts on.
    m_locations->setEnabled(currentId() != 0);
    return true;
}

void CategoriesBrowse::openLocations() {
    store::CategoriesRecord category;
    // An id of 0 means that no row is current. The category is read again from the store, so a row
    // that can no longer be fetched opens nothing.
    if (currentId() == 0 ||
        session().categories().fetchById(currentId(), category) != store::StoreResult::Ok) {
        return;
    }
    auto* browse = new CategoryLocationsBrowse(context(), category.Category.str());
    browse->setCaller(this);
    // This window may be gone when the locations browse ends, so the continuation holds a guarded
    // pointer and checks it first.
    browse->setContinuation([guard = QPointer<CategoriesBrowse>(this)](shell::Response, std::int64_t) {
        if (guard) {
            guard->forceReset();
        }
    });
    browse->start();
}

} // namespace qv::gui
