#include "gui/locations/LocationForm.h"

#include "gui/locations/CategorySelect.h"
#include "gui/locations/FocusStatus.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "locations/CategoryChoices.h"
#include "locations/KeywordDefault.h"
#include "locations/ShortcutFile.h"
#include "shell/Dates.h"
#include "shell/Text.h"
#include "store/RecordLayout.h"
#include "store/Table.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// The table's number of the category field, whose check asks for a stored category.
constexpr int CategoryField = 3;

QLineEdit* entry(const QString& name, int width, const QString& status, bool withTip = false) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(width);
    edit->setStatusTip(status);
    if (withTip) {
        edit->setToolTip(status);
    }
    return edit;
}

QLabel* prompt(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace

LocationForm::LocationForm(ProgramContext& context, shell::Request request, std::int64_t id,
                           const store::LocationsRecord& initial, QWidget* parent)
    : RecordForm(context, Procedure, request, id, initial, parent)
    , m_sheet(new QTabWidget(this))
    , m_validated(new QButtonGroup(this)) {
    setObjectName(u"UpdateQUORVA"_s);
    setRemembersPosition(false);
    useTable(session().categories());
    m_sheet->setObjectName(u"sheet"_s);
    m_sheet->addTab(generalTab(), u"General"_s);
    m_sheet->addTab(siteInfoTab(), u"Site Info"_s);
    m_sheet->addTab(customTab(), u"Custom"_s);
    auto* buttons = okCancelRow();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sheet);
    layout->addLayout(buttons);
    setupConnections();
    showStatusOnFocus(this);
    resize(560, 420);
}

QWidget* LocationForm::generalTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    m_location = entry(u"location"_s, static_cast<int>(decltype(store::LocationsRecord::Location)::width),
                       u"Location (URL)"_s);
    m_description = entry(u"description"_s, 255, u"Description of site"_s);
    m_category = new QComboBox;
    m_category->setObjectName(u"category"_s);
    m_category->setEditable(true);
    m_category->setInsertPolicy(QComboBox::NoInsert);
    m_category->setStatusTip(u"Category"_s);
    m_category->lineEdit()->setMaxLength(50);
    m_browse = new QPushButton(u"&Browse"_s);
    m_browse->setObjectName(u"browseButton"_s);
    m_browse->setAutoDefault(false);
    // The button names what it selects, after the combo box's own status text.
    m_browse->setStatusTip(u"Select "_s + m_category->statusTip());
    m_rating = new QSpinBox;
    m_rating->setObjectName(u"rating"_s);
    m_rating->setRange(0, 10);
    m_rating->setSpecialValueText(u" "_s);
    m_rating->setStatusTip(u"Rating"_s);
    // As wide as two digits need, not as wide as the form.
    m_rating->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_keyword = entry(u"keyword"_s, 10, u"Keyword (or alternate category)"_s);
    m_comments = entry(u"comments"_s, 1024, u"Comments"_s);
    m_userName = entry(u"userName"_s, 40, u"A user name associated with this site"_s, true);
    m_password = entry(u"password"_s, 20, u"A password associated with this site"_s, true);
    m_password->setEchoMode(QLineEdit::Password);
    m_reveal = new QToolButton;
    m_reveal->setObjectName(u"revealPassword"_s);
    m_reveal->setText(u"Show"_s);
    m_reveal->setCheckable(true);
    m_reveal->setToolTip(u"Show the password"_s);

    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(m_category, 1);
    categoryRow->addWidget(m_browse);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_reveal);
    form->addRow(prompt(u"&Location:"_s, m_location), m_location);
    form->addRow(prompt(u"&Description:"_s, m_description), m_description);
    form->addRow(prompt(u"&Category:"_s, m_category), categoryRow);
    form->addRow(prompt(u"&Rating:"_s, m_rating), m_rating);
    form->addRow(prompt(u"&Keyword:"_s, m_keyword), m_keyword);
    form->addRow(prompt(u"Comments:"_s, m_comments), m_comments);
    form->addRow(prompt(u"User Name:"_s, m_userName), m_userName);
    form->addRow(prompt(u"Password:"_s, m_password), passwordRow);
    return page;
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
    for (int value = 0; value < captions.size(); ++value) {
        auto* radio = new QRadioButton(captions[value]);
        radio->setObjectName(u"validated"_s + QString::number(value));
        radio->setStatusTip(group->statusTip());
        m_validated->addButton(radio, value);
        groupLayout->addWidget(radio);
    }
    m_movedTo = entry(u"movedTo"_s, static_cast<int>(decltype(store::LocationsRecord::MovedTo)::width),
                      u"URL this entry has moved to"_s, true);
    // The dates are kept by launching and testing; the form shows them.
    m_lastVisit = entry(u"lastVisit"_s, 10, u"Date of last visit"_s, true);
    m_lastVisit->setReadOnly(true);
    m_lastValidated = entry(u"lastValidated"_s, 10, u"Date of last validation"_s, true);
    m_lastValidated->setReadOnly(true);
    form->addRow(prompt(u"Site Info:"_s, m_siteInfo), m_siteInfo);
    form->addRow(group);
    form->addRow(prompt(u"Moved To:"_s, m_movedTo), m_movedTo);
    form->addRow(prompt(u"Last Visit:"_s, m_lastVisit), m_lastVisit);
    form->addRow(prompt(u"Last Validated:"_s, m_lastValidated), m_lastValidated);
    return page;
}

QWidget* LocationForm::customTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    for (int index = 0; index < 3; ++index) {
        const QString number = QString::number(index + 1);
        m_custom[index] = entry(u"custom"_s + number, 60, u"Custom information field #"_s + number, true);
        form->addRow(prompt(u"Custom "_s + number + u":"_s, m_custom[index]), m_custom[index]);
    }
    return page;
}

void LocationForm::setupConnections() {
    connect(m_location, &QLineEdit::editingFinished, this, [this] {
        if (m_location->isModified()) {
            applyKeywordDefault();
        }
    });
    m_category->installEventFilter(this);
    connect(m_browse, &QPushButton::clicked, this, &LocationForm::browseCategories);
    connect(m_reveal, &QToolButton::toggled, this, [this](bool shown) {
        m_password->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        m_reveal->setText(shown ? u"Hide"_s : u"Show"_s);
        m_reveal->setToolTip(shown ? u"Hide the password"_s : u"Show the password"_s);
    });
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
    if (request() == shell::Request::Delete && hasRecord()) {
        askAboutShortcutFile();
    }
    return FormWindow::start();
}

void LocationForm::opened() {
    fillCategories();
    RecordForm::opened();
    m_location->setFocus();
}

// Only the stored categories are offered, never the two that frame the whole export.
void LocationForm::fillCategories() {
    QStringList names;
    store::ReadRequest<store::CategoriesRecord> all;
    all.key = store::CategoriesKeys::K_Category;
    auto cursor = session().categories().read(all);
    store::CategoriesRecord category;
    while (cursor.next(category)) {
        if (!locations::isSpecialCategory(category.Category.str())) {
            names.push_back(toQt(category.Category.str()));
        }
    }
    m_category->addItems(names);
    auto* completer = new QCompleter(names, m_category);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    m_category->setCompleter(completer);
}

void LocationForm::recordToScreen() {
    const auto& location = record();
    m_location->setText(toQt(location.Location.str()));
    m_description->setText(toQt(location.Description.str()));
    m_category->setCurrentIndex(-1);
    m_category->setEditText(toQt(location.Category.str()));
    m_rating->setRange(std::min(0, location.Rating), std::max(10, location.Rating));
    m_rating->setValue(location.Rating);
    m_keyword->setText(toQt(location.Keyword.str()));
    m_comments->setText(toQt(location.Comments.str()));
    m_userName->setText(toQt(location.UserName.str()));
    m_password->setText(toQt(location.Password.str()));
    m_siteInfo->setPlainText(toQt(location.SiteInfo.str()));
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
    location.Location = toStd(m_location->text());
    location.Description = toStd(m_description->text());
    location.Category = toStd(m_category->currentText());
    location.Rating = m_rating->value();
    location.Keyword = toStd(m_keyword->text());
    location.Comments = toStd(m_comments->text());
    location.UserName = toStd(m_userName->text());
    location.Password = toStd(m_password->text());
    location.SiteInfo = toStd(m_siteInfo->toPlainText());
    location.Validated = std::max(0, m_validated->checkedId());
    location.MovedTo = toStd(m_movedTo->text());
    location.Custom1 = toStd(m_custom[0]->text());
    location.Custom2 = toStd(m_custom[1]->text());
    location.Custom3 = toStd(m_custom[2]->text());
}

QString LocationForm::dateText(store::DayNumber day) const {
    return day == 0 ? QString() : toQt(shell::shortDate(day));
}

// Only a new location gets a keyword of its own, and only while the user has typed none.
void LocationForm::applyKeywordDefault() {
    if (request() != shell::Request::Insert || !shell::trimmed(toStd(m_keyword->text())).empty()) {
        return;
    }
    m_keyword->setText(toQt(locations::defaultKeyword(shell::trimRight(toStd(m_location->text())))));
}

// Leaving the category checks it. A click or an access key that goes to its lookup button or to OK
// and Cancel does not, as those settle it themselves; Tab always does. The message box taking the
// focus is no leaving either.
bool LocationForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_category && event->type() == QEvent::FocusOut && isRunning() && !m_checking) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const bool tabbed = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        const QWidget* next = QApplication::focusWidget();
        const bool settlesItself = next == m_browse || next == okButton() || next == cancelButton();
        if (next != nullptr && next->window() == window() && (tabbed || !settlesItself)) {
            checkCategory();
        }
    }
    return RecordForm::eventFilter(watched, event);
}

bool LocationForm::checkCategory() {
    const QScopedValueRollback checking(m_checking, true);
    store::LocationsRecord probe;
    probe.Category = toStd(m_category->currentText());
    if (session().locations().validateField(CategoryField, probe) == store::StoreResult::Ok) {
        return true;
    }
    m_sheet->setCurrentIndex(0);
    m_category->setFocus();
    return false;
}

bool LocationForm::acceptFields() {
    applyKeywordDefault();
    return checkCategory();
}

void LocationForm::browseCategories() {
    CategorySelect::run(context(), this, toStd(m_category->currentText()),
                        [guard = QPointer<LocationForm>(this)](std::optional<std::string> chosen) {
                            if (!guard) {
                                return;
                            }
                            if (!chosen) {
                                guard->m_browse->setFocus();
                                return;
                            }
                            guard->m_category->setEditText(toQt(*chosen));
                            guard->m_rating->setFocus();
                        });
}

// The shortcut file goes first, whatever the user then answers about the location itself.
void LocationForm::askAboutShortcutFile() {
    const std::string file = shell::trimmedRight(record().OriginalFilename.str());
    std::error_code error;
    if (!locations::isShortcutFileName(file) || !std::filesystem::is_regular_file(file, error)) {
        return;
    }
    const auto answer = context().errors().show({.caption = "Remove Link",
                                                 .text = "Delete original MSIE shortcut?\n\n" + file,
                                                 .icon = shell::MessageIcon::Exclamation,
                                                 .buttons = shell::MessageButtons::YesNo,
                                                 .defaultAnswer = shell::MessageAnswer::Yes});
    if (answer == shell::MessageAnswer::Yes) {
        std::filesystem::remove(file, error);
    }
}

} // namespace qv::gui
