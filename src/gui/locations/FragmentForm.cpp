/*
 * Edits one HTML fragment through a group of type radios and a plain text box. The position of a
 * type in store::fragmentTypes() ties everything together: it picks the caption, is the radio's id
 * in the button group and indexes m_typeButtons. recordToScreen() goes from the stored type name
 * to a radio, and screenToRecord() goes from the checked id back to the name. The category is set
 * only in the starting record and is not touched by the screen.
 */
#include "gui/locations/FragmentForm.h"

#include "gui/shell/QtStrings.h"
#include "store/RecordLayout.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// The type text must match an entry of store::fragmentTypes() exactly, or typeButton() finds no
// radio to check for a new fragment.
store::CatHtmlRecord newFragment(const std::string& category) {
    store::CatHtmlRecord record;
    record.Category = category;
    record.TypeOfHTML = "Before Category";
    return record;
}

// The radio texts, in the order of the fragment types.
const QStringList& typeCaptions() {
    static const QStringList captions = {u"&Replace Title"_s, u"&Before Category"_s,
                                         u"Before &Category Title"_s, u"After Category &Title"_s,
                                         u"&After Category"_s};
    return captions;
}

} // namespace

FragmentForm::FragmentForm(ProgramContext& context, shell::Request request, std::int64_t id,
                           const std::string& category, QWidget* parent)
    : RecordForm(context, Procedure, request, id, newFragment(category), parent)
    , m_types(new QButtonGroup(this))
    , m_html(new QPlainTextEdit(this)) {
    setObjectName(u"UpdateCatHTML"_s);
    setupLayout();
}

void FragmentForm::setupLayout() {
    auto* group = new QGroupBox(u"Type Of HTML"_s);
    auto* groupLayout = new QVBoxLayout(group);
    const auto& types = store::fragmentTypes();
    // The captions are looked up by the same index, so a new fragment type needs a caption at the
    // same position.
    for (std::size_t index = 0; index < types.size(); ++index) {
        auto* radio = new QRadioButton(typeCaptions()[static_cast<qsizetype>(index)], group);
        radio->setObjectName(u"type"_s + QString::number(index));
        // The explicit id is what checkedId() returns later: checking the second radio gives 1,
        // which selects entry 1 of the types.
        m_types->addButton(radio, static_cast<int>(index));
        m_typeButtons.push_back(radio);
        groupLayout->addWidget(radio);
    }
    m_html->setObjectName(u"html"_s);

    auto* hint = new QVBoxLayout;
    hint->addWidget(new QLabel(u"Enter or Paste your"_s));
    hint->addWidget(new QLabel(u"HTML code here ->"_s));
    hint->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(group);
    top->addLayout(hint);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(top);
    pageLayout->addWidget(m_html);
    auto* sheet = new QTabWidget(this);
    sheet->addTab(page, u"HTML"_s);

    auto* buttons = okCancelRow();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sheet);
    layout->addLayout(buttons);
    resize(460, 360);
}

QString FragmentForm::titleFor(shell::Request request) const {
    switch (request) {
    case shell::Request::Insert:
        return u"New HTML"_s;
    case shell::Request::Change:
        return u"Edit HTML"_s;
    default:
        return u"Add HTML"_s;
    }
}

// Compares the whole name, case included, and returns null for a type that is not in the list.
QRadioButton* FragmentForm::typeButton(const std::string& type) const {
    const auto& types = store::fragmentTypes();
    for (std::size_t index = 0; index < types.size(); ++index) {
        if (types[index] == type) {
            return m_typeButtons[index];
        }
    }
    return nullptr;
}

void FragmentForm::recordToScreen() {
    // A stored type without a radio changes no button here.
    if (auto* button = typeButton(record().TypeOfHTML.str())) {
        button->setChecked(true);
    }
    m_html->setPlainText(toQt(record().HTMLtoAdd.str()));
}

void FragmentForm::screenToRecord() {
    const int checked = m_types->checkedId();
    // checkedId() is -1 when no radio is checked; the record then keeps the type it had, so an
    // unlisted type survives an edit of the text.
    if (checked >= 0) {
        record().TypeOfHTML = store::fragmentTypes()[static_cast<std::size_t>(checked)];
    }
    record().HTMLtoAdd = toStd(m_html->toPlainText());
}

} // namespace qv::gui
