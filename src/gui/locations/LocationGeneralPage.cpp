/*
 * Holds the main fields of a location and moves them between the screen and a record, for
 * whichever window embeds it. The category gets the most care: it can be typed, completed from the
 * stored names or picked in a lookup window, and it is checked when the focus leaves it. The event
 * filter decides whether a loss of focus counts as leaving, and checkCategory() does the check,
 * with m_checking keeping it from starting again while it runs. The embedding window calls
 * fillCategories() before toScreen() and names the controls that may take the focus unchecked.
 */
#include "gui/locations/LocationGeneralPage.h"

#include "gui/locations/CategorySelect.h"
#include "gui/locations/FormControls.h"
#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/QtStrings.h"
#include "locations/CategoryChoices.h"
#include "locations/KeywordDefault.h"
#include "shell/Text.h"
#include "store/Table.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// The table's number of the category field, whose check asks for a stored category.
constexpr int CategoryField = 3;

// The stretch takes up the spare width, so the hint stays right beside the control.
QHBoxLayout* rowWithHint(QWidget* control, const QString& hint) {
    auto* row = new QHBoxLayout;
    row->addWidget(control);
    row->addWidget(new QLabel(hint));
    row->addStretch(1);
    return row;
}

} // namespace

// The controls must exist before they are laid out and connected, so the order of these calls is
// fixed.
LocationGeneralPage::LocationGeneralPage(ProcedureWindow& window, bool inserting, bool withHints)
    : m_window(window)
    , m_inserting(inserting) {
    setObjectName(u"generalPage"_s);
    createControls();
    layOut(withHints);
    setupConnections();
}

void LocationGeneralPage::createControls() {
    m_location = formEntry(u"location"_s, static_cast<int>(decltype(store::LocationsRecord::Location)::width),
                           u"Location (URL)"_s);
    m_description = formEntry(u"description"_s, 255, u"Description of site"_s);
    m_category = new QComboBox;
    m_category->setObjectName(u"category"_s);
    m_category->setEditable(true);
    // Pressing Enter on a typed name must not add it to the list, which offers stored categories
    // only.
    m_category->setInsertPolicy(QComboBox::NoInsert);
    m_category->setStatusTip(u"Category"_s);
    m_category->lineEdit()->setMaxLength(50);
    m_browse = new QPushButton(u"&Browse"_s);
    m_browse->setObjectName(u"browseButton"_s);
    // Keeps Enter in a dialog from opening the lookup instead of pressing the default button.
    m_browse->setAutoDefault(false);
    // The button names what it selects, after the combo box's own status text.
    m_browse->setStatusTip(u"Select "_s + m_category->statusTip());
    m_rating = new QSpinBox;
    m_rating->setObjectName(u"rating"_s);
    m_rating->setRange(0, 10);
    // A spin box shows this text at its minimum, so a rating of 0 appears blank.
    m_rating->setSpecialValueText(u" "_s);
    m_rating->setStatusTip(u"Rating"_s);
    m_keyword = formEntry(u"keyword"_s, 10, u"Keyword (or alternate category)"_s);
    m_comments = formEntry(u"comments"_s, 1024, u"Comments"_s);
    m_userName = formEntry(u"userName"_s, 40, u"A user name associated with this site"_s, true);
    m_password = formEntry(u"password"_s, 20, u"A password associated with this site"_s, true);
    m_password->setEchoMode(QLineEdit::Password);
    m_reveal = new QToolButton;
    m_reveal->setObjectName(u"revealPassword"_s);
    m_reveal->setText(u"Show"_s);
    m_reveal->setCheckable(true);
    m_reveal->setToolTip(u"Show the password"_s);
}

void LocationGeneralPage::layOut(bool withHints) {
    // The controls were created without a parent; this layout, installed on the page, makes the
    // page their owner.
    auto* form = new QFormLayout(this);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(m_category, 1);
    categoryRow->addWidget(m_browse);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_reveal);
    form->addRow(formPrompt(u"&Location:"_s, m_location), m_location);
    form->addRow(formPrompt(u"&Description:"_s, m_description), m_description);
    form->addRow(formPrompt(u"&Category:"_s, m_category), categoryRow);
    if (withHints) {
        // Wide enough for two digits and for the keyword's ten characters, so the hints show beside them.
        m_rating->setMinimumWidth(m_rating->fontMetrics().horizontalAdvance(u"000"_s) + 40);
        m_keyword->setFixedWidth(m_keyword->fontMetrics().horizontalAdvance(u"MMMMMMMMMM"_s));
        form->addRow(formPrompt(u"&Rating:"_s, m_rating), rowWithHint(m_rating, u"<<-  Rate this site"_s));
        form->addRow(formPrompt(u"&Keyword:"_s, m_keyword),
                     rowWithHint(m_keyword, u"<<-  Use any additional keyword you wish to sort on"_s));
    } else {
        form->addRow(formPrompt(u"&Rating:"_s, m_rating), m_rating);
        form->addRow(formPrompt(u"&Keyword:"_s, m_keyword), m_keyword);
    }
    form->addRow(formPrompt(u"Comments:"_s, m_comments), m_comments);
    form->addRow(formPrompt(u"User Name:"_s, m_userName), m_userName);
    form->addRow(formPrompt(u"Password:"_s, m_password), passwordRow);
}

void LocationGeneralPage::setupConnections() {
    connect(m_location, &QLineEdit::editingFinished, this, [this] {
        // setText() clears the modified flag, so leaving an address that the program filled in
        // does not set a keyword; only typing does.
        if (m_location->isModified()) {
            applyKeywordDefault();
        }
    });
    // An editable combo box takes the focus itself on behalf of its line edit, so the filter
    // watches the combo box.
    m_category->installEventFilter(this);
    connect(m_category, &QComboBox::editTextChanged, this, &LocationGeneralPage::categoryEdited);
    connect(m_browse, &QPushButton::clicked, this, &LocationGeneralPage::browseCategories);
    connect(m_reveal, &QToolButton::toggled, this, [this](bool shown) {
        m_password->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        m_reveal->setText(shown ? u"Hide"_s : u"Show"_s);
        m_reveal->setToolTip(shown ? u"Hide the password"_s : u"Show the password"_s);
    });
}

// Only the stored categories are offered, never the two that frame the whole export.
void LocationGeneralPage::fillCategories() {
    QStringList names;
    store::ReadRequest<store::CategoriesRecord> all;
    // Reading by this key gives the names in category order, which the list keeps.
    all.key = store::CategoriesKeys::K_Category;
    auto cursor = m_window.session().categories().read(all);
    store::CategoriesRecord category;
    while (cursor.next(category)) {
        if (!locations::isSpecialCategory(category.Category.str())) {
            names.push_back(toQt(category.Category.str()));
        }
    }
    // The names are added to those already in the list, so a second call would show each of them
    // twice.
    m_category->addItems(names);
    // Inline completion fills in the rest of a stored name while the user types, whatever the case
    // of the letters.
    auto* completer = new QCompleter(names, m_category);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    m_category->setCompleter(completer);
}

void LocationGeneralPage::toScreen(const store::LocationsRecord& location) {
    m_location->setText(toQt(location.Location.str()));
    m_description->setText(toQt(location.Description.str()));
    // Clearing the index first leaves no list item current, so the text alone carries the
    // category, even one that is not in the list.
    m_category->setCurrentIndex(-1);
    m_category->setEditText(toQt(location.Category.str()));
    // The range is widened to hold the stored rating, which setValue() would otherwise clamp and a
    // save would then alter. A rating of 15 gives 0 to 15, and a rating of 4 gives the usual 0 to
    // 10.
    m_rating->setRange(std::min(0, location.Rating), std::max(10, location.Rating));
    m_rating->setValue(location.Rating);
    m_keyword->setText(toQt(location.Keyword.str()));
    m_comments->setText(toQt(location.Comments.str()));
    m_userName->setText(toQt(location.UserName.str()));
    m_password->setText(toQt(location.Password.str()));
}

void LocationGeneralPage::toRecord(store::LocationsRecord& location) const {
    location.Location = toStd(m_location->text());
    location.Description = toStd(m_description->text());
    // Takes the text as typed rather than the current list item, so a name not in the list reaches
    // the record and the checks.
    location.Category = toStd(m_category->currentText());
    location.Rating = m_rating->value();
    location.Keyword = toStd(m_keyword->text());
    location.Comments = toStd(m_comments->text());
    location.UserName = toStd(m_userName->text());
    location.Password = toStd(m_password->text());
}

// Only a new location gets a keyword of its own, and only while the user has typed none.
void LocationGeneralPage::applyKeywordDefault() {
    // A keyword of blanks alone counts as none typed.
    if (!m_inserting || !shell::trimmed(toStd(m_keyword->text())).empty()) {
        return;
    }
    m_keyword->setText(toQt(locations::defaultKeyword(shell::trimRight(toStd(m_location->text())))));
}

// Leaving the category checks it, unless the user goes to a control that settles it (its lookup
// button, the window's own buttons); the message box taking the focus is no leaving either.
bool LocationGeneralPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_category && event->type() == QEvent::FocusOut && m_window.isRunning() && !m_checking) {
        // Qt has already moved the focus when this event arrives, so this is the control it went
        // to. It is null when the focus left the application, and a control of another window does
        // not count as leaving either.
        QWidget* next = QApplication::focusWidget();
        if (next != nullptr && next->window() == window() && next != m_browse && !m_settling.contains(next)) {
            checkCategory();
        }
    }
    // The event is passed on in every case; the check does not hold back the change of focus.
    return QWidget::eventFilter(watched, event);
}

bool LocationGeneralPage::checkCategory() {
    // The flag is restored on both returns. It stops the filter from checking again when a message
    // box takes the focus during the check.
    const QScopedValueRollback checking(m_checking, true);
    store::LocationsRecord probe;
    // The probe record carries the category alone, so the check does not depend on the other
    // entries.
    probe.Category = toStd(m_category->currentText());
    if (m_window.session().locations().validateField(CategoryField, probe) == store::StoreResult::Ok) {
        return true;
    }
    // The signal goes out before the focus is set, so that a listener can first bring this page to
    // the front.
    Q_EMIT categoryRefused();
    m_category->setFocus();
    return false;
}

// Answers the same question quietly: it emits no signal and leaves the focus alone, which suits a
// caller that only wants to know. The session's known names are asked first, and the table is read
// only when they do not hold the category.
bool LocationGeneralPage::holdsStoredCategory() const {
    store::LocationsRecord probe;
    probe.Category = toStd(m_category->currentText());
    auto& session = m_window.session();
    if (session.isKnownCategory(probe.Category)) {
        return true;
    }
    // Holds the table in use until the method returns, which covers the fetch below.
    store::TableUse use(session.categories());
    store::CategoriesRecord wanted;
    wanted.Category = probe.Category;
    store::CategoriesRecord found;
    return session.categories().fetch(store::CategoriesKeys::K_Category, wanted, found) ==
           store::StoreResult::Ok;
}

void LocationGeneralPage::browseCategories() {
    CategorySelect::run(m_window.context(), &m_window, toStd(m_category->currentText()),
                        [guard = QPointer<LocationGeneralPage>(this)](std::optional<std::string> chosen) {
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

} // namespace qv::gui
