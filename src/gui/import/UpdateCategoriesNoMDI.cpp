/*
 * Builds a dialog for one category record and copies its name and description between the record
 * and two editors. The constructor lays out the controls; start() then hands the base class's
 * start to a helper that runs it as a dialog. recordToScreen() and screenToRecord() mirror each
 * other, so a field added to one belongs in the other too.
 */
#include "gui/import/UpdateCategoriesNoMDI.h"

#include "gui/import/DialogHost.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/RequiredFieldCheck.h"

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

UpdateCategoriesNoMDI::UpdateCategoriesNoMDI(ProgramContext& context, shell::Request request, std::int64_t id)
    : RecordForm(context, ProcedureName, request, id)
    , m_category(new QLineEdit(this))
    , m_description(new QPlainTextEdit) {
    setResizable(false);
    m_category->setObjectName(u"category"_s);
    // The limit comes from the declared width of the record field, so a changed width carries over
    // here by itself.
    m_category->setMaxLength(static_cast<int>(decltype(store::CategoriesRecord::Category)::width));
    m_category->setProperty("fieldName", u"CAT:Category"_s);
    RequiredFieldCheck::markRequired(m_category);
    m_description->setObjectName(u"description"_s);
    // Tab moves on to the next control; without this the editor would take it as text.
    m_description->setTabChangesFocus(true);

    auto* prompt = new QLabel(u"&Category:"_s, this);
    prompt->setBuddy(m_category);
    auto* top = new QFormLayout;
    top->addRow(prompt, m_category);

    auto* general = new QWidget;
    auto* descriptionPrompt = new QLabel(u"&Description:"_s, general);
    descriptionPrompt->setBuddy(m_description);
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(descriptionPrompt);
    generalLayout->addWidget(m_description);
    auto* tabs = new QTabWidget(this);
    tabs->addTab(general, u"General"_s);

    auto* buttons = okCancelRow();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    // The width follows the font: an average character of 7 pixels gives at least 420.
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

bool UpdateCategoriesNoMDI::start() {
    // The qualified call matters: a plain start() in the lambda would reach this override again
    // and recurse without end.
    return startAsDialog(context(), [this] { return FormWindow::start(); });
}

QString UpdateCategoriesNoMDI::titleFor(shell::Request request) const {
    if (request == shell::Request::Insert) {
        return u"Category Will Be Added"_s;
    }
    if (request == shell::Request::Change) {
        return u"Category Will Be Changed"_s;
    }
    return FormWindow::titleFor(request);
}

void UpdateCategoriesNoMDI::recordToScreen() {
    m_category->setText(toQt(record().Category.str()));
    m_description->setPlainText(toQt(record().Description.str()));
}

void UpdateCategoriesNoMDI::screenToRecord() {
    record().Category = toStd(m_category->text());
    record().Description = toStd(m_description->toPlainText());
}

} // namespace qv::gui
