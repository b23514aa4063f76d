/*
 * Lets the user choose the columns, the sort order and a text for a report, and starts the report
 * from them. Fields move between the two lists as whole items, so the field name stored in an item
 * goes with it. The order expression is what counts for sorting: the list of named orders only
 * writes into it or shows which named order it matches. showChoices() puts a set of choices on the
 * screen and choices() reads it back; accept() checks that, remembers it, closes the window and
 * starts the run.
 */
#include "gui/reports/ReportWizard.h"

#include "gui/reports/WizardReportRun.h"
#include "gui/shell/HelpViewer.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// Items show a field's description and carry its name under this role; choices() reads the name.
constexpr int FieldNameRole = Qt::UserRole;

QPushButton* makeButton(QWidget* parent, const QString& text, const QString& name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Keeps these buttons from becoming the default one and taking Return away from OK.
    button->setAutoDefault(false);
    return button;
}

// The item belongs to no list yet. The caller must add it to one, which then owns it.
QListWidgetItem* fieldItem(const reports::WizardField& field) {
    auto* item = new QListWidgetItem(QString::fromLatin1(field.description));
    item->setData(FieldNameRole, QString::fromLatin1(field.name));
    return item;
}

// The composed order is the last choice, after the named ones.
int composedIndex() {
    // With 4 named orders in rows 0 to 3 this gives 4. It holds only while orderGroup() adds the
    // composed order right after them.
    return static_cast<int>(reports::sortChoices().size());
}

} // namespace

ReportWizard::ReportWizard(ProgramContext& context)
    : ProcedureWindow(context, ProcedureName)
    , m_remembered(reports::WizardChoices::read(context.quorvaIni()))
    , m_buttons(this) {
    setWindowTitle(u"Report Wizard"_s);
    setResizable(false);
    setHelpPage(u"reports"_s);
    // The order of these steps matters: the connections look the buttons up by name, so the
    // controls must exist, and showChoices() then fills them.
    setupControls();
    setupConnections();
    showChoices(m_remembered);
}

QPushButton* ReportWizard::button(const QString& objectName) const {
    // Gives null when no button has that name, so the names used here must match those given to
    // makeButton().
    return findChild<QPushButton*>(objectName);
}

void ReportWizard::setupControls() {
    m_text = new QLineEdit(this);
    m_text->setObjectName(u"reportText"_s);
    m_text->setMaxLength(static_cast<int>(reports::WizardChoices::ReportTextLength));
    auto* textRow = new QFormLayout;
    textRow->addRow(u"Re&port text:"_s, m_text);
    m_text->setMinimumWidth(fontMetrics().averageCharWidth() * 42);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(columnsGroup());
    layout->addWidget(orderGroup());
    layout->addLayout(textRow);
    layout->addLayout(m_buttons.row());

    // The Tab key's path, set by hand because it differs from the order in which the controls are
    // made. It reads members that columnsGroup() and orderGroup() set, so both must have run.
    QWidget* order[] = {m_available,
                        m_columns,
                        button(u"addButton"_s),
                        button(u"removeButton"_s),
                        button(u"upButton"_s),
                        button(u"downButton"_s),
                        m_sort,
                        m_order,
                        m_termField,
                        m_descending,
                        button(u"termButton"_s),
                        button(u"clearButton"_s),
                        m_text,
                        m_buttons.ok,
                        m_buttons.cancel,
                        m_buttons.help};
    // Each call links two neighbours, so the pairs have to be made from front to back to form one
    // chain.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

QWidget* ReportWizard::columnsGroup() {
    auto* box = new QGroupBox(u"Columns"_s, this);
    m_available = new QListWidget(box);
    m_available->setObjectName(u"availableFields"_s);
    // Several rows can be selected and then added or removed in one go. Moving up or down works on
    // the current row alone.
    m_available->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_columns = new QListWidget(box);
    m_columns->setObjectName(u"reportColumns"_s);
    m_columns->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const int listWidth = fontMetrics().averageCharWidth() * 24;
    m_available->setMinimumWidth(listWidth);
    m_columns->setMinimumWidth(listWidth);
    const int listHeight = fontMetrics().height() * 12;
    m_available->setMinimumHeight(listHeight);
    m_columns->setMinimumHeight(listHeight);
    auto* availablePrompt = new QLabel(u"A&vailable fields:"_s, box);
    availablePrompt->setBuddy(m_available);
    auto* columnsPrompt = new QLabel(u"Report &columns:"_s, box);
    columnsPrompt->setBuddy(m_columns);
    // Lists take no name from their prompt by themselves.
    m_available->setAccessibleName(u"Available fields"_s);
    m_columns->setAccessibleName(u"Report columns"_s);

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(makeButton(box, u"&Add >"_s, u"addButton"_s));
    moves->addWidget(makeButton(box, u"< R&emove"_s, u"removeButton"_s));
    moves->addSpacing(fontMetrics().height());
    moves->addWidget(makeButton(box, u"Move &Up"_s, u"upButton"_s));
    moves->addWidget(makeButton(box, u"Move &Down"_s, u"downButton"_s));
    moves->addStretch();

    auto* grid = new QGridLayout(box);
    grid->addWidget(availablePrompt, 0, 0);
    grid->addWidget(columnsPrompt, 0, 2);
    grid->addWidget(m_available, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(m_columns, 1, 2);
    return box;
}

QWidget* ReportWizard::orderGroup() {
    auto* box = new QGroupBox(u"Sort Order"_s, this);
    m_sort = new QComboBox(box);
    m_sort->setObjectName(u"sortChoice"_s);
    for (const auto& choice : reports::sortChoices()) {
        // The data is the order's expression. orderEdited() searches for it, so it has to be
        // written the way reports::orderText() writes one.
        m_sort->addItem(QString::fromLatin1(choice.description), QString::fromLatin1(choice.order));
    }
    // Has no expression of its own and must stay last, where composedIndex() expects it.
    m_sort->addItem(u"Composed order"_s);
    m_order = new QLineEdit(box);
    m_order->setObjectName(u"orderExpression"_s);
    m_termField = new QComboBox(box);
    m_termField->setObjectName(u"termField"_s);
    for (const auto& field : reports::sortableFields()) {
        // The name in the data is what addOrderTerm() looks the field up by.
        m_termField->addItem(QString::fromLatin1(field.description), QString::fromLatin1(field.name));
    }
    m_descending = new QCheckBox(u"Desce&nding"_s, box);
    m_descending->setObjectName(u"descending"_s);

    auto* compose = new QHBoxLayout;
    compose->addWidget(m_termField, 1);
    compose->addWidget(m_descending);
    compose->addWidget(makeButton(box, u"Add Ter&m"_s, u"termButton"_s));
    compose->addWidget(makeButton(box, u"C&lear"_s, u"clearButton"_s));
    auto* fieldPrompt = new QLabel(u"F&ield:"_s, box);
    fieldPrompt->setBuddy(m_termField);
    auto* form = new QFormLayout(box);
    form->addRow(u"&Sort by:"_s, m_sort);
    form->addRow(u"Order e&xpression:"_s, m_order);
    form->addRow(fieldPrompt, compose);
    return box;
}

void ReportWizard::setupConnections() {
    connect(button(u"addButton"_s), &QPushButton::clicked, this, &ReportWizard::addColumns);
    connect(button(u"removeButton"_s), &QPushButton::clicked, this, &ReportWizard::removeColumns);
    connect(button(u"upButton"_s), &QPushButton::clicked, this, [this] { moveColumn(-1); });
    connect(button(u"downButton"_s), &QPushButton::clicked, this, [this] { moveColumn(1); });
    // The first click of a double click has already selected the row, so the same method as for
    // the button serves here.
    connect(m_available, &QListWidget::itemDoubleClicked, this, &ReportWizard::addColumns);
    connect(m_columns, &QListWidget::itemDoubleClicked, this, &ReportWizard::removeColumns);
    connect(m_available, &QListWidget::itemSelectionChanged, this, &ReportWizard::updateButtons);
    connect(m_columns, &QListWidget::itemSelectionChanged, this, &ReportWizard::updateButtons);
    // This signal comes only from the user's own choice. Reacting to every change of index would
    // let orderEdited() overwrite the expression while it is being typed.
    connect(m_sort, &QComboBox::activated, this, &ReportWizard::sortChosen);
    // Sent for typing only, not for setText() or clear(). Code that changes the expression itself
    // therefore calls orderEdited() afterwards where the list has to follow.
    connect(m_order, &QLineEdit::textEdited, this, &ReportWizard::orderEdited);
    connect(button(u"termButton"_s), &QPushButton::clicked, this, &ReportWizard::addOrderTerm);
    connect(button(u"clearButton"_s), &QPushButton::clicked, this, [this] {
        m_order->clear();
        orderEdited();
    });
    connect(m_buttons.ok, &QPushButton::clicked, this, &ReportWizard::accept);
    connect(m_buttons.cancel, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
    connect(m_buttons.help, &QPushButton::clicked, this, [this] { context().help().showPage(helpPage()); });
    // Return presses the button that has the focus, else OK; Escape is Cancel (the window framework's
    // keys for the OK, Cancel and Help! row).
}

void ReportWizard::opened() {
    m_available->setFocus();
}

// Replaces what the screen shows: the chosen fields become the columns, in their order, and the
// others are offered as available.
void ReportWizard::showChoices(const reports::WizardChoices& choices) {
    const auto chosen = choices.fields();
    m_available->clear();
    m_columns->clear();
    for (const auto* field : chosen) {
        m_columns->addItem(fieldItem(*field));
    }
    for (const auto& field : reports::wizardFields()) {
        // Compared by address, not by name: the chosen pointers must point at the very elements of
        // reports::wizardFields().
        if (std::find(chosen.begin(), chosen.end(), &field) == chosen.end()) {
            m_available->addItem(fieldItem(field));
        }
    }
    m_order->setText(toQt(choices.order));
    orderEdited();
    m_text->setText(toQt(choices.reportText));
    updateButtons();
}

reports::WizardChoices ReportWizard::choices() const {
    // Starts from the remembered choices, so that anything in them without a control here is
    // carried along unchanged.
    reports::WizardChoices choices = m_remembered;
    choices.columns.clear();
    // The order of the rows is the order of the columns in the report.
    for (int row = 0; row < m_columns->count(); ++row) {
        choices.columns.push_back(toStd(m_columns->item(row)->data(FieldNameRole).toString()));
    }
    choices.order = toStd(m_order->text().trimmed());
    choices.reportText = toStd(m_text->text());
    return choices;
}

// The selected available fields go to the end of the columns, in the order they are offered.
void ReportWizard::addColumns() {
    for (int row = 0; row < m_available->count();) {
        if (m_available->item(row)->isSelected()) {
            // Taking an item moves the next one up into this row, so the row is not advanced. With
            // A and C selected in A, B, C, row 0 is taken, B is then passed at row 0, and C is
            // taken at row 1. Ownership goes from one list to the other.
            m_columns->addItem(m_available->takeItem(row));
        } else {
            ++row;
        }
    }
    updateButtons();
}

// Removed columns go back to their place among the available fields.
void ReportWizard::removeColumns() {
    for (int row = 0; row < m_columns->count();) {
        if (!m_columns->item(row)->isSelected()) {
            ++row;
            continue;
        }
        auto* item = m_columns->takeItem(row);
        int place = 0;
        // The place is before the first description that is not smaller: B goes to row 1 between A
        // and C. This restores the original place as long as the fields are offered in
        // alphabetical order.
        while (place < m_available->count() && m_available->item(place)->text() < item->text()) {
            ++place;
        }
        m_available->insertItem(place, item);
    }
    updateButtons();
}

void ReportWizard::moveColumn(int steps) {
    const int row = m_columns->currentRow();
    const int target = row + steps;
    // The row is -1 when there is no current column. A move beyond either end does nothing.
    if (row < 0 || target < 0 || target >= m_columns->count()) {
        return;
    }
    auto* item = m_columns->takeItem(row);
    // The target needs no correction for the gap that taking leaves. In A, B, C, moving A down
    // leaves B, C, and inserting at 1 gives B, A, C.
    m_columns->insertItem(target, item);
    // Without this, other rows that were selected would stay so beside the moved one, and a later
    // Remove would take them too.
    m_columns->clearSelection();
    m_columns->setCurrentRow(target);
    updateButtons();
}

void ReportWizard::sortChosen(int index) {
    // A named order replaces the expression. Choosing the composed order leaves the text as it is
    // and lets the user type on.
    if (index < composedIndex()) {
        m_order->setText(m_sort->itemData(index).toString());
    } else {
        m_order->setFocus();
    }
}

// The named order that the expression is, else the composed one.
void ReportWizard::orderEdited() {
    // Put into its normal form first, so that a named order is recognized even when it is written
    // differently. Text that cannot be parsed, such as a half-typed one, is compared as it stands.
    const auto terms = reports::parseOrder(toStd(m_order->text()));
    const QString normal = terms.ok() ? toQt(reports::orderText(terms.value())) : m_order->text();
    const int named = m_sort->findData(normal);
    m_sort->setCurrentIndex(named >= 0 ? named : composedIndex());
}

void ReportWizard::addOrderTerm() {
    // Null when the list has no field to offer or its name is unknown; the expression is then left
    // alone.
    const auto* field = reports::findSortableField(toStd(m_termField->currentData().toString()));
    if (field == nullptr) {
        return;
    }
    const reports::OrderTerm term{field->name, m_descending->isChecked(), field->text};
    // Terms are joined by commas: X followed by a new term Y gives X,Y, and an empty expression
    // gives Y without a leading comma.
    QString order = m_order->text().trimmed();
    if (!order.isEmpty()) {
        order += u',';
    }
    m_order->setText(order + toQt(reports::orderText({term})));
    // Setting the text sends no edit signal, so the list of named orders is brought in line by
    // hand.
    orderEdited();
}

void ReportWizard::updateButtons() {
    // Adding and removing depend on the selection, moving on the current row. Methods that move
    // items call this themselves rather than count on a selection signal.
    button(u"addButton"_s)->setEnabled(!m_available->selectedItems().isEmpty());
    button(u"removeButton"_s)->setEnabled(!m_columns->selectedItems().isEmpty());
    const int row = m_columns->currentRow();
    // With three columns, the first can only go down and the last only up. Without a current row,
    // which is -1, both buttons are off.
    button(u"upButton"_s)->setEnabled(row > 0);
    button(u"downButton"_s)->setEnabled(row >= 0 && row + 1 < m_columns->count());
}

void ReportWizard::accept() {
    const auto chosen = choices();
    // Both checks leave the window open with the focus on the control to be corrected, and nothing
    // has been stored by then.
    if (chosen.columns.empty()) {
        m_available->setFocus();
        context().errors().show(
            {.caption = "Report Wizard", .text = "Choose at least one column for the report."});
        return;
    }
    if (const auto terms = reports::parseOrder(chosen.order); !terms.ok()) {
        m_order->setFocus();
        context().errors().show({.caption = "Invalid Sort Order", .text = terms.error().text()});
        return;
    }
    (void)chosen.write(context().quorvaIni());
    // Fetched before the window closes, as the window may not be used after that. The run gets
    // this reference and the local copy of the choices, and no member is touched any more.
    auto& program = context();
    closeWindow();
    WizardReportRun::start(program, chosen);
}

} // namespace qv::gui
