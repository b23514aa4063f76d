/*
 * Lets the user put a query together from single conditions, or type it by hand, and emits the
 * finished text. The list of conditions is the source on the first page: each change to it redraws
 * the visible list and rewrites the text of the manual page. On the manual page the typed text is
 * the source, and it is parsed back into conditions when the user leaves that page. The builder
 * does the translation both ways and also judges whether a condition is valid. Finishing checks
 * the text, emits it and closes the dialog.
 */
#include "gui/reports/QueryWizard.h"

#include "gui/shell/QtStrings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

QPushButton* makeButton(QWidget* parent, const QString& text, const QString& name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // An auto-default button would become the default one when it gets the focus, and Enter would
    // then press it instead of Finish.
    button->setAutoDefault(false);
    return button;
}

} // namespace

QueryWizard::QueryWizard(reports::QueryFieldList fields, const std::string& current, QWidget* parent)
    : QDialog(parent)
    , m_builder(std::move(fields))
    , m_field(new QComboBox(this))
    , m_operation(new QComboBox(this))
    , m_value(new QLineEdit(this))
    , m_valueChoice(new QComboBox(this))
    , m_caseSensitive(new QCheckBox(u"Match letter case"_s, this))
    , m_join(new QButtonGroup(this))
    , m_conditions(new QListWidget(this))
    , m_manual(new QPlainTextEdit(this))
    , m_pages(new QStackedWidget(this))
    , m_error(new QLabel(this)) {
    setObjectName(u"QueryWizard"_s);
    setWindowTitle(u"Query"_s);
    // The dialog deletes itself when it closes, so it has to be created with new, and a caller
    // must not use it after that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_field->setObjectName(u"field"_s);
    m_operation->setObjectName(u"operation"_s);
    m_value->setObjectName(u"value"_s);
    m_valueChoice->setObjectName(u"valueChoice"_s);
    m_conditions->setObjectName(u"conditions"_s);
    m_conditions->setAccessibleName(u"Conditions"_s);
    m_manual->setObjectName(u"manual"_s);
    m_error->setObjectName(u"error"_s);
    m_error->setWordWrap(true);
    // A field shown under the description of one listed before it (the category of the location
    // and that of its category record are the same text) takes that entry over: each entry once.
    const auto& listed = m_builder.fields().fields();
    // The entry's data is the index into the builder's fields, because merged entries make rows
    // and indexes differ. If fields 2 and 7 share a description, the one row shown for them ends
    // up holding 7.
    for (std::size_t index = 0; index < listed.size(); ++index) {
        const QString description = toQt(listed[index].description);
        if (const int shown = m_field->findText(description); shown >= 0) {
            m_field->setItemData(shown, static_cast<int>(index));
        } else {
            m_field->addItem(description, static_cast<int>(index));
        }
    }
    // The order matters: isManual and setManual take page 0 for the conditions and page 1 for the
    // typed text.
    m_pages->addWidget(conditionPage());
    m_pages->addWidget(m_manual);

    auto* buttons = new QHBoxLayout;
    auto* manual = makeButton(this, u"&Manual"_s, u"manualButton"_s);
    manual->setCheckable(true);
    buttons->addWidget(manual);
    buttons->addStretch();
    auto* finishButton = makeButton(this, u"&Finish"_s, u"finishButton"_s);
    finishButton->setDefault(true);
    buttons->addWidget(finishButton);
    buttons->addWidget(makeButton(this, u"Cancel"_s, u"cancelButton"_s));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(m_error);
    layout->addLayout(buttons);
    // Buttons are looked up by object name among the dialog's children, so this has to come after
    // the condition page is in the stack and the lower buttons exist.
    setupConnections();
    // The first field became current while the combo box was filled, before its signal was
    // connected, so the operations and value controls are set up by hand here.
    fieldChanged();

    // A query that the conditions cannot show is edited by hand.
    auto parsed = m_builder.conditions(current);
    if (parsed) {
        m_list = parsed.value();
        refreshList();
    } else {
        // The text goes in before the switch. The list of conditions is still empty, so setManual
        // does not replace it.
        m_manual->setPlainText(toQt(current));
        setManual(true);
    }
    resize(560, 420);
}

// Lays out the first page. The page has no parent until the stack takes it, and the input controls
// made with the dialog as parent move to the page with its layout.
QWidget* QueryWizard::conditionPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout;
    form->addRow(u"F&ield:"_s, m_field);
    form->addRow(u"&Operation:"_s, m_operation);
    // The controls for a value share one row; fieldChanged shows those that suit the field and
    // hides the others.
    auto* value = new QHBoxLayout;
    value->addWidget(m_value, 1);
    value->addWidget(m_valueChoice, 1);
    value->addWidget(m_caseSensitive);
    auto* valuePrompt = new QLabel(u"&Value:"_s, page);
    valuePrompt->setObjectName(u"valuePrompt"_s);
    valuePrompt->setBuddy(m_value);
    form->addRow(valuePrompt, value);
    auto* joinRow = new QHBoxLayout;
    auto* andButton = new QRadioButton(u"AND"_s);
    andButton->setObjectName(u"joinAnd"_s);
    // One join is checked from the start, so that checkedId gives a real join and not -1 when a
    // condition is read.
    andButton->setChecked(true);
    auto* orButton = new QRadioButton(u"OR"_s);
    orButton->setObjectName(u"joinOr"_s);
    // The button ids are the join values themselves, which lets conditionFromScreen and
    // showCondition convert without a table.
    m_join->addButton(andButton, int(reports::QueryJoin::And));
    m_join->addButton(orButton, int(reports::QueryJoin::Or));
    joinRow->addWidget(andButton);
    joinRow->addWidget(orButton);
    joinRow->addStretch();
    auto* joinPrompt = new QLabel(u"Join:"_s, page);
    joinPrompt->setBuddy(andButton);
    form->addRow(joinPrompt, joinRow);

    auto* edit = new QHBoxLayout;
    edit->addWidget(makeButton(page, u"&Add"_s, u"addButton"_s));
    edit->addWidget(makeButton(page, u"&Change"_s, u"changeButton"_s));
    edit->addWidget(makeButton(page, u"&Delete"_s, u"deleteButton"_s));
    edit->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addLayout(edit);
    layout->addWidget(m_conditions, 1);
    return page;
}

void QueryWizard::setupConnections() {
    connect(m_field, &QComboBox::currentIndexChanged, this, &QueryWizard::fieldChanged);
    connect(m_conditions, &QListWidget::currentRowChanged, this, &QueryWizard::showCondition);
    connect(button(u"addButton"_s), &QPushButton::clicked, this, &QueryWizard::addCondition);
    connect(button(u"changeButton"_s), &QPushButton::clicked, this, &QueryWizard::changeCondition);
    connect(button(u"deleteButton"_s), &QPushButton::clicked, this, &QueryWizard::deleteCondition);
    connect(button(u"manualButton"_s), &QPushButton::toggled, this, &QueryWizard::setManual);
    connect(button(u"finishButton"_s), &QPushButton::clicked, this, &QueryWizard::finish);
    connect(button(u"cancelButton"_s), &QPushButton::clicked, this, &QDialog::reject);
}

QPushButton* QueryWizard::button(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

// Goes by the index stored with the entry, not by the row. Gives null when nothing is selected or
// the index is out of range, and callers must check for that.
const reports::QueryField* QueryWizard::currentField() const {
    const int index = m_field->currentIndex() < 0 ? -1 : m_field->currentData().toInt();
    const auto& fields = m_builder.fields().fields();
    return index >= 0 && index < static_cast<int>(fields.size()) ? &fields[static_cast<std::size_t>(index)]
                                                                 : nullptr;
}

// The operations and the value control follow the kind of field: a choice list offers its
// entries, a check box only (NOT) Checked, text the letter-case switch.
void QueryWizard::fieldChanged() {
    const auto* field = currentField();
    if (field == nullptr) {
        return;
    }
    // Remembered before the list is cleared, so that an operation the new field also offers stays
    // selected. Otherwise the first one offered is current.
    const auto previous = m_operation->currentData();
    m_operation->clear();
    const bool checkBox = field->entryKind == reports::QueryField::CheckBox;
    for (int number = 1; number <= static_cast<int>(reports::queryOperationTexts.size()); ++number) {
        const auto operation = *reports::queryOperation(number);
        const bool checkOperation = operation == reports::QueryOperation::IsChecked ||
                                    operation == reports::QueryOperation::IsNotChecked;
        // From BeginsWith on, the operations apply to text, except the two for check boxes. This
        // rests on the order of the enum's values, so a new operation must be placed accordingly.
        const bool textOnly = number >= int(reports::QueryOperation::BeginsWith) && !checkOperation;
        if (checkOperation != checkBox || (textOnly && !field->isText())) {
            continue;
        }
        m_operation->addItem(toQt(reports::operationText(operation)), number);
    }
    if (const int kept = m_operation->findData(previous); kept >= 0) {
        m_operation->setCurrentIndex(kept);
    }
    const bool choices = field->entryKind == reports::QueryField::ChoiceList;
    m_valueChoice->clear();
    for (const auto& choice : field->choiceList()) {
        m_valueChoice->addItem(toQt(choice));
    }
    m_valueChoice->setVisible(choices);
    m_value->setVisible(!choices && !checkBox);
    // The prompt's shortcut follows the control that is in use, since a hidden one cannot take the
    // focus.
    if (auto* prompt = findChild<QLabel*>(u"valuePrompt"_s)) {
        prompt->setBuddy(choices ? static_cast<QWidget*>(m_valueChoice) : m_value);
    }
    m_caseSensitive->setVisible(field->isText() && !choices && !checkBox);
}

// Reads the controls into a condition and has the builder try to write it as text. If that fails,
// the reason is shown and nothing is returned, so the callers leave the list as it was.
std::optional<reports::QueryCondition> QueryWizard::conditionFromScreen() {
    const auto* field = currentField();
    if (field == nullptr || m_operation->currentIndex() < 0) {
        return std::nullopt;
    }
    reports::QueryCondition condition;
    condition.join = reports::QueryJoin(m_join->checkedId());
    condition.field = field->name;
    condition.operation = *reports::queryOperation(m_operation->currentData().toInt());
    // A check box condition keeps its value empty, as the operation says it all.
    if (field->entryKind == reports::QueryField::ChoiceList) {
        condition.value = toStd(m_valueChoice->currentText());
    } else if (field->entryKind != reports::QueryField::CheckBox) {
        condition.value = toStd(m_value->text());
    }
    // A tick left over from a text field does not count for a field of another kind.
    condition.caseSensitive = field->isText() && m_caseSensitive->isChecked();
    if (auto text = m_builder.conditionText(condition); !text) {
        m_error->setText(toQt(text.error().text()));
        return std::nullopt;
    }
    m_error->clear();
    return condition;
}

void QueryWizard::addCondition() {
    if (auto condition = conditionFromScreen()) {
        m_list.push_back(*condition);
        refreshList();
        // Selecting the new row runs showCondition, which puts the stored condition back into the
        // controls.
        m_conditions->setCurrentRow(static_cast<int>(m_list.size()) - 1);
    }
}

void QueryWizard::changeCondition() {
    const int row = m_conditions->currentRow();
    if (row < 0) {
        return;
    }
    if (auto condition = conditionFromScreen()) {
        m_list[static_cast<std::size_t>(row)] = *condition;
        refreshList();
        // Refreshing empties the list and with it the selection, so the row is chosen again.
        m_conditions->setCurrentRow(row);
    }
}

void QueryWizard::deleteCondition() {
    const int row = m_conditions->currentRow();
    if (row < 0) {
        return;
    }
    // When the first condition goes, the next one takes its place and its join is no longer shown:
    // "A", "OR B" becomes "B".
    m_list.erase(m_list.begin() + row);
    refreshList();
}

// Puts a stored condition into the controls. The row is checked because the signal also comes with
// -1 when no row is current.
void QueryWizard::showCondition(int row) {
    if (row < 0 || row >= static_cast<int>(m_list.size())) {
        return;
    }
    const auto& condition = m_list[static_cast<std::size_t>(row)];
    const auto& fields = m_builder.fields().fields();
    for (const auto& field : fields) {
        if (field.name == condition.field) {
            // Looked up by description, since fields with the same one share an entry. A change of
            // entry runs fieldChanged at once, which refills the operations and choices, so the
            // field has to be set before them.
            m_field->setCurrentIndex(m_field->findText(toQt(field.description)));
        }
    }
    m_operation->setCurrentIndex(m_operation->findData(int(condition.operation)));
    // Both value controls are filled; the field's kind decides which of them is visible and read
    // back.
    m_value->setText(toQt(condition.value));
    m_valueChoice->setCurrentText(toQt(condition.value));
    m_caseSensitive->setChecked(condition.caseSensitive);
    m_join->button(int(condition.join))->setChecked(true);
}

void QueryWizard::refreshList() {
    m_conditions->clear();
    for (std::size_t index = 0; index < m_list.size(); ++index) {
        const auto& condition = m_list[index];
        auto text = m_builder.conditionText(condition);
        // A condition the builder cannot write still gets a line, its field name, so that list
        // rows and positions in m_list stay the same.
        QString line = text ? toQt(text.value()) : toQt(condition.field);
        if (index > 0) {
            line = (condition.join == reports::QueryJoin::And ? u"AND "_s : u"OR "_s) + line;
        }
        m_conditions->addItem(line);
    }
    // On the manual page the typed text is left alone.
    if (!isManual()) {
        m_manual->setPlainText(toQt(expression()));
    }
}

bool QueryWizard::isManual() const {
    return m_pages->currentIndex() == 1;
}

// Going to hand typing takes the conditions along; coming back reads the text into conditions when it can.
void QueryWizard::setManual(bool manual) {
    // Keeps the button in step when the call comes from code. A real change emits toggled and
    // enters this method again; setting the same state emits nothing, which ends the recursion.
    button(u"manualButton"_s)->setChecked(manual);
    if (manual) {
        // Text is written only on the way in from the conditions page, so a repeated call cannot
        // overwrite what was typed.
        if (!isManual() && !m_list.empty()) {
            m_manual->setPlainText(toQt(expression()));
        }
        m_pages->setCurrentIndex(1);
        m_manual->setFocus();
        return;
    }
    auto parsed = m_builder.conditions(toStd(m_manual->toPlainText()));
    if (!parsed) {
        m_error->setText(toQt(parsed.error().text()));
        // The text cannot be shown as conditions, so the button goes back down. That calls
        // setManual(true), which keeps the page and the text.
        button(u"manualButton"_s)->setChecked(true);
        return;
    }
    m_list = parsed.value();
    // The page is switched before the refresh, because refreshList rewrites the manual text only
    // when the conditions page is current.
    m_pages->setCurrentIndex(0);
    refreshList();
}

// The query as the current page has it. Conditions that cannot be written give an empty string
// without a reason, so finish asks the builder itself first.
std::string QueryWizard::expression() const {
    if (isManual()) {
        return toStd(m_manual->toPlainText().trimmed());
    }
    auto text = m_builder.queryText(m_list);
    return text ? text.value() : std::string();
}

void QueryWizard::finish() {
    if (!isManual()) {
        if (auto text = m_builder.queryText(m_list); !text) {
            m_error->setText(toQt(text.error().text()));
            return;
        }
    }
    const std::string query = expression();
    // The validator is optional. It returns a problem to show, and the dialog then stays open with
    // the input intact.
    if (m_validator) {
        if (auto problem = m_validator(query)) {
            m_error->setText(toQt(*problem));
            return;
        }
    }
    // Emitted before accept, because accepting closes the dialog and leads to its deletion.
    Q_EMIT confirmed(toQt(query));
    accept();
}

} // namespace qv::gui
