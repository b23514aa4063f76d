/*
 * Edits one category, with its HTML fragments and its locations in two embedded lists on further
 * tabs. The lists follow the name field rather than the stored record: each edit of the name sets
 * a new range on both sources and reloads them. Forms opened from the lists receive the same name,
 * and their continuations reload the list they came from. Construction builds and connects the
 * widgets; starting the form limits the lists for the first time.
 */
#include "gui/locations/CategoryForm.h"

#include "gui/locations/CategoryLists.h"
#include "gui/locations/EmbeddedList.h"
#include "gui/locations/FragmentForm.h"
#include "gui/locations/LocationForm.h"
#include "gui/locations/PlacementTracking.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/TableListSource.h"
#include "shell/Text.h"
#include "store/CategoryName.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {

CategoryForm::CategoryForm(ProgramContext& context, shell::Request request, std::int64_t id, QWidget* parent)
    : RecordForm(context, Procedure, request, id, {}, parent)
    , m_category(new QLineEdit(this))
    , m_description(new QPlainTextEdit)
    , m_sheet(new QTabWidget(this)) {
    setObjectName(u"UpdateCategories"_s);
    useTable(session().catHtml());
    useTable(session().locations());
    // The list sources start with the name held by the record. The name field takes over from it
    // once the lists are limited in start or after an edit.
    const std::string name = record().Category.str();
    m_fragments = new EmbeddedList(u"fragments"_s, categoryListFormat(u"120L(2)~Type Of HTML~L(1)@s50@"_s),
                                   fragmentListSource(session(), name));
    m_locations = new EmbeddedList(
        u"locations"_s, categoryListFormat(u"120L|M~Description~@S100@240L(1)~Location~L(2)@S60@"_s),
        categoryLocationsSource(session(), name, {"Description", "Location"}));
    setupLayout();
    setupConnections();
}

void CategoryForm::setupLayout() {
    m_category->setObjectName(u"category"_s);
    // The field cuts off typed or pasted text after 50 characters, so a longer name cannot be
    // entered.
    m_category->setMaxLength(50);
    RequiredFieldCheck::markRequired(m_category);
    m_description->setObjectName(u"description"_s);
    auto* prompt = new QLabel(u"&Category:"_s, this);
    prompt->setBuddy(m_category);
    auto* top = new QHBoxLayout;
    top->addWidget(prompt);
    top->addWidget(m_category, 1);

    auto* general = new QWidget;
    auto* generalLayout = new QFormLayout(general);
    auto* descriptionPrompt = new QLabel(u"&Description:"_s);
    descriptionPrompt->setBuddy(m_description);
    generalLayout->addRow(descriptionPrompt, m_description);
    m_sheet->setObjectName(u"sheet"_s);
    // The order of the tabs matters: the handler for a tab change knows the fragments as index 1
    // and the locations as index 2.
    m_sheet->addTab(general, u"General"_s);
    m_sheet->addTab(m_fragments, u"HTML"_s);
    m_sheet->addTab(m_locations, u"Locations"_s);

    auto* buttons = okCancelRow();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_sheet);
    layout->addLayout(buttons);
    resize(520, 400);
}

void CategoryForm::setupConnections() {
    // Qt emits textEdited for the user's edits only, not for setText. Filling the field from the
    // record therefore does not reload the lists, and start has to limit them itself.
    connect(m_category, &QLineEdit::textEdited, this, [this] { limitLists(); });
    connect(m_sheet, &QTabWidget::currentChanged, this, [this](int index) {
        // A disabled list cannot take the focus, so it is asked first. The first tab, index 0,
        // needs no handling.
        if (index == 1 && m_fragments->list()->isEnabled()) {
            m_fragments->list()->setFocus();
        } else if (index == 2 && m_locations->list()->isEnabled()) {
            m_locations->list()->setFocus();
        }
    });
    m_fragments->setFormRunner(
        [this](shell::Request request, std::int64_t id) { runFragmentForm(request, id); });
    m_locations->setFormRunner(
        [this](shell::Request request, std::int64_t id) { runLocationForm(request, id); });
}

bool CategoryForm::start() {
    if (!FormWindow::start()) {
        return false;
    }
    savePlacementWhenMoved(*this);
    // Needed even if the user never touches the name, since no edit signal has applied the field's
    // text to the lists yet.
    limitLists();
    m_category->setFocus();
    return true;
}

QString CategoryForm::titleFor(shell::Request request) const {
    switch (request) {
    case shell::Request::Insert:
        return u"New Category"_s;
    case shell::Request::Change:
        return u"Edit Category"_s;
    default:
        return u"Update the Categories File"_s;
    }
}

void CategoryForm::recordToScreen() {
    m_category->setText(toQt(record().Category.str()));
    m_description->setPlainText(toQt(record().Description.str()));
}

void CategoryForm::screenToRecord() {
    record().Category = toStd(m_category->text());
    record().Description = toStd(m_description->toPlainText());
}

// A pasted name of several lines is refused here, with the focus on it, as the store would refuse it.
bool CategoryForm::acceptFields() {
    if (store::isCategoryName(toStd(m_category->text()))) {
        return true;
    }
    // The focus is moved before the message is shown, so the user is back in the name field when
    // the message closes.
    m_category->setFocus();
    context().errors().show(store::invalidCategoryMessage());
    return false;
}

// Blanks at the end are dropped, so "News" and "News" followed by a space select the same
// fragments and locations while the user types.
std::string CategoryForm::currentName() const {
    return shell::trimmedRight(toStd(m_category->text()));
}

void CategoryForm::limitLists() {
    const std::string name = currentName();
    // The range can be set only on a source of this concrete type. With any other source the cast
    // gives null and the range is left alone, though the list is still reloaded below.
    if (auto* fragments =
            dynamic_cast<TableListSource<store::CatHtmlRecord>*>(&m_fragments->model()->source())) {
        store::CatHtmlRecord range;
        range.Category = name;
        fragments->setRange(range, 1);
    }
    if (auto* locations =
            dynamic_cast<TableListSource<store::LocationsRecord>*>(&m_locations->model()->source())) {
        store::LocationsRecord range;
        range.Category = name;
        locations->setRange(range, 1);
    }
    // The reloads come after both ranges are set, so each list is read with the name as it now
    // stands.
    m_fragments->reload();
    m_locations->reload();
}

// The fragment form gets the name as typed so far, which may differ from the stored one until this
// form is saved.
void CategoryForm::runFragmentForm(shell::Request request, std::int64_t id) {
    auto* form = new FragmentForm(context(), request, id, currentName());
    FormWindow::call(form, this,
                     [guard = QPointer<CategoryForm>(this)](shell::Response, std::int64_t record) {
                         // The category form may be closed before the fragment form reports back.
                         // If it still exists, the list is reloaded with the id that the fragment
                         // form returned.
                         if (guard) {
                             guard->m_fragments->reload(record);
                         }
                     });
}

void CategoryForm::runLocationForm(shell::Request request, std::int64_t id) {
    // The location form takes a whole record of starting values instead of a name; only its
    // category is filled in here.
    store::LocationsRecord initial;
    initial.Category = currentName();
    auto* form = new LocationForm(context(), request, id, initial);
    FormWindow::call(form, this,
                     [guard = QPointer<CategoryForm>(this)](shell::Response, std::int64_t record) {
                         if (guard) {
                             guard->m_locations->reload(record);
                         }
                     });
}

} // namespace qv::gui
