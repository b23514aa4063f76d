/*
 * Edits one location on three tabs: the General page is a widget of its own, while the Site Info
 * and Custom tabs are built here. recordToScreen() and screenToRecord() let the page move its own
 * fields and then move the rest. Accepting the form fills in a missing keyword and checks the
 * category; saving copies the screen into the record and refuses a change that would take another
 * record's address. For a delete, the question about the shortcut file comes before the form
 * starts.
 */
#include "gui/locations/LocationForm.h"

#include "gui/locations/DuplicateChange.h"
#include "gui/locations/FocusStatus.h"
#include "gui/locations/FormControls.h"
#include "gui/locations/LocationGeneralPage.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "locations/ShortcutFile.h"
#include "shell/Dates.h"
#include "shell/Text.h"
#include "store/RecordLayout.h"
#include "store/Table.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace qv::gui {

LocationForm::LocationForm(ProgramContext& context, shell::Request request, std::int64_t id,
                           const store::LocationsRecord& initial, QWidget* parent)
    : RecordForm(context, Procedure, request, id, initial, parent)
    , m_sheet(new QTabWidget(this))
    , m_general(new LocationGeneralPage(*this, request == shell::Request::Insert))
    , m_validated(new QButtonGroup(this)) {
    setObjectName(u"UpdateQUORVA"_s);
    setRemembersPosition(false);
    useTable(session().categories());
    m_sheet->setObjectName(u"sheet"_s);
    m_sheet->addTab(m_general, u"General"_s);
    m_sheet->addTab(siteInfoTab(), u"Site Info"_s);
    m_sheet->addTab(customTab(), u"Custom"_s);
    auto* buttons = okCancelRow();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sheet);
    layout->addLayout(buttons);
    // Moving the focus to OK or Cancel must not trigger the check made on leaving the category;
    // acceptFields() makes that check itself, and Cancel has no need of it.
    m_general->settlesCategory(okButton());
    m_general->settlesCategory(cancelButton());
    // The page emits this before it sets the focus to the category, which could not take the focus
    // while another tab hides it.
    connect(m_general, &LocationGeneralPage::categoryRefused, this, [this] { m_sheet->setCurrentIndex(0); });
    showStatusOnFocus(this);
    resize(560, 420);
}

QWidget* LocationForm::siteInfoTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    m_siteInfo = new QPlainTextEdit;
    m_siteInfo->setObjectName(u"siteInfo"_s);
    m_siteInfo->setStatusTip(u"Information about site"_s);
    m_siteInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* group = new QGroupBox;
    group->setObjectName(u"validated"_s);
    group->setStatusTip(u"Validated 0=Unknown, 1=Pass, 2=Fail"_s);
    auto* groupLayout = new QHBoxLayout(group);
    const QStringList captions = {u"Unknown"_s, u"Passed"_s, u"Failed"_s};
    // The loop value serves as button id and as the stored Validated number, so the order of the
    // captions is fixed: 0 Unknown, 1 Passed, 2 Failed.
    for (int value = 0; value < captions.size(); ++value) {
        auto* radio = new QRadioButton(captions[value]);
        radio->setObjectName(u"validated"_s + QString::number(value));
        radio->setStatusTip(group->statusTip());
        m_validated->addButton(radio, value);
        groupLayout->addWidget(radio);
    }
    // The entry's limit comes from the record's field width, so the two stay equal when the field
    // changes.
    m_movedTo = formEntry(u"movedTo"_s, static_cast<int>(decltype(store::LocationsRecord::MovedTo)::width),
                          u"URL this entry has moved to"_s, true);
    // The dates are kept by launching and testing; the form shows them.
    m_lastVisit = formEntry(u"lastVisit"_s, 10, u"Date of last visit"_s, true);
    // Both date entries are for display only; screenToRecord() does not read them, so the record
    // keeps its day numbers.
    m_lastVisit->setReadOnly(true);
    m_lastValidated = formEntry(u"lastValidated"_s, 10, u"Date of last validation"_s, true);
    m_lastValidated->setReadOnly(true);
    form->addRow(formPrompt(u"Site Info:"_s, m_siteInfo), m_siteInfo);
    form->addRow(group);
    form->addRow(formPrompt(u"Moved To:"_s, m_movedTo), m_movedTo);
    form->addRow(formPrompt(u"Last Visit:"_s, m_lastVisit), m_lastVisit);
    form->addRow(formPrompt(u"Last Validated:"_s, m_lastValidated), m_lastValidated);
    return page;
}

QWidget* LocationForm::customTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    for (int index = 0; index < 3; ++index) {
        const QString number = QString::number(index + 1);
        // The array counts from 0, the names and prompts from 1: index 0 becomes "custom1" and is
        // filled from Custom1.
        m_custom[index] = formEntry(u"custom"_s + number, 60, u"Custom information field #"_s + number, true);
        form->addRow(formPrompt(u"Custom "_s + number + u":"_s, m_custom[index]), m_custom[index]);
    }
    return page;
}

QString LocationForm::titleFor(shell::Request request) const {
    switch (request) {
    case shell::Request::Insert:
        return u"New Location"_s;
    case shell::Request::Change:
        return u"Edit Location"_s;
    default:
        return u"Update Location Information"_s;
    }
}

bool LocationForm::start() {
    // Without a loaded record there is no file name to ask about.
    if (request() == shell::Request::Delete && hasRecord()) {
        askAboutShortcutFile();
    }
    return FormWindow::start();
}

void LocationForm::opened() {
    // The list is filled before the base class goes on, because adding items to an empty combo box
    // makes the first one current and would overwrite a category already shown.
    m_general->fillCategories();
    RecordForm::opened();
    m_general->locationEdit()->setFocus();
}

void LocationForm::recordToScreen() {
    const auto& location = record();
    m_general->toScreen(location);
    m_siteInfo->setPlainText(toQt(location.SiteInfo.str()));
    // button() returns null for a number without a radio. A stored 7, for example, is shown as
    // Unknown, and screenToRecord() then writes 0.
    if (auto* button = m_validated->button(location.Validated)) {
        button->setChecked(true);
    } else {
        m_validated->button(0)->setChecked(true);
    }
    m_movedTo->setText(toQt(location.MovedTo.str()));
    m_lastVisit->setText(dateText(location.LastVisit));
    m_lastValidated->setText(dateText(location.LastValidated));
    m_custom[0]->setText(toQt(location.Custom1.str()));
    m_custom[1]->setText(toQt(location.Custom2.str()));
    m_custom[2]->setText(toQt(location.Custom3.str()));
}

void LocationForm::screenToRecord() {
    auto& location = record();
    m_general->toRecord(location);
    location.SiteInfo = toStd(m_siteInfo->toPlainText());
    // checkedId() is -1 when nothing is checked; max() turns that into 0, Unknown.
    location.Validated = std::max(0, m_validated->checkedId());
    location.MovedTo = toStd(m_movedTo->text());
    location.Custom1 = toStd(m_custom[0]->text());
    location.Custom2 = toStd(m_custom[1]->text());
    location.Custom3 = toStd(m_custom[2]->text());
}

// Day 0 stands for no date and is shown as an empty entry rather than as a formatted day.
QString LocationForm::dateText(store::DayNumber day) const {
    return day == 0 ? QString() : toQt(shell::shortDate(day));
}

bool LocationForm::checkCategory() {
    return m_general->checkCategory();
}

// The keyword default is applied again here, since the location entry applies it only when an edit
// by the user is finished. A false result means that the category was refused and has the focus.
bool LocationForm::acceptFields() {
    m_general->applyKeywordDefault();
    return m_general->checkCategory();
}

// The shortcut file goes first, whatever the user then answers about the location itself.
void LocationForm::askAboutShortcutFile() {
    const std::string file = shell::trimmedRight(record().OriginalFilename.str());
    std::error_code error;
    // The name is tested first, so a location that did not come from a shortcut file asks nothing.
    // With the error_code overload a path that cannot be examined gives false instead of an
    // exception.
    if (!locations::isShortcutFileName(file) || !std::filesystem::is_regular_file(file, error)) {
        return;
    }
    const auto answer = context().errors().show({.caption = "Remove Link",
                                                 .text = "Delete original MSIE shortcut?\n\n" + file,
                                                 .icon = shell::MessageIcon::Exclamation,
                                                 .buttons = shell::MessageButtons::YesNo,
                                                 .defaultAnswer = shell::MessageAnswer::Yes});
    if (answer == shell::MessageAnswer::Yes) {
        // The error_code overload keeps a failed removal from throwing, so the deletion of the
        // location goes on.
        std::filesystem::remove(file, error);
    }
}

store::StoreResult LocationForm::saveRecord() {
    // The duplicate check reads record(), so the screen must be copied into it first.
    screenToRecord();
    // Only a change is checked here. The lookup by address also finds the record being edited, so
    // row ids decide: for row 7, a match on row 7 passes and a match on row 9 is refused.
    if (request() == shell::Request::Change &&
        refuseDuplicateChange(table(), store::LocationsKeys::K_Location, record())) {
        return store::StoreResult::Duplicate;
    }
    return RecordForm::saveRecord();
}

} // namespace qv::gui
