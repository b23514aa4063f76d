/*
 * Lists the locations of one category and opens the location form for edits. The category name is
 * fixed when the window is made and serves twice: it limits the list and is preset in the record
 * given to the form. start() adds placement tracking once the base start has succeeded.
 */
#include "gui/locations/CategoryLocationsBrowse.h"

#include "gui/locations/CategoryLists.h"
#include "gui/locations/LocationForm.h"
#include "gui/locations/PlacementTracking.h"
#include "gui/shell/ProgramContext.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {

// The parameter has been moved from by the time the body runs, so the code there reads m_category.
CategoryLocationsBrowse::CategoryLocationsBrowse(ProgramContext& context, std::string category,
                                                 QWidget* parent)
    : ListWindow(context, Procedure, shell::Request::None, parent)
    , m_category(std::move(category)) {
    setObjectName(u"BrowseURL:K_Category"_s);
    setWindowTitle(u"Browse Location by Category"_s);
    useTable(session().locations());
    // The five column formats pair by position with the five field names below, so a column is
    // added or moved in both places.
    setList(categoryListFormat(u"60L|M~Location~@S60@60L|M~Description~@S60@26L|M~Rating~@N2@"
                               u"40L|M~Keyword~@s10@60L|M~Category~@S50@"_s),
            categoryLocationsSource(session(), m_category,
                                    {"Location", "Description", "Rating", "Keyword", "Category"}));
    setFormCaller([this](ListWindow& caller, shell::Request request, std::int64_t id,
                         WindowContinuation done) {
        store::LocationsRecord initial;
        initial.Category = m_category;
        FormWindow::call(new LocationForm(caller.context(), request, id, initial), &caller, std::move(done));
    });
    setupLayout();
}

void CategoryLocationsBrowse::setupLayout() {
    insertButton()->setText(u"&New"_s);
    changeButton()->setText(u"&Edit"_s);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    // The list is placed on the tab page, which becomes its parent.
    pageLayout->addWidget(list());
    auto* sheet = new QTabWidget(this);
    sheet->addTab(page, u"Category"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* button : {selectButton(), insertButton(), changeButton(), deleteButton(), closeButton()}) {
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sheet);
    layout->addLayout(buttons);
    resize(620, 360);
}

bool CategoryLocationsBrowse::start() {
    if (!ListWindow::start()) {
        return false;
    }
    savePlacementWhenMoved(*this);
    return true;
}

} // namespace qv::gui
