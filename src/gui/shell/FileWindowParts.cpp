/*
 * Builds the groups of controls that windows naming a file share, and moves values between them
 * and the store. Each constructor makes its widgets as children of the given parent, and row()
 * hands the window a new layout to place in its own. The two reload() methods empty a drop list
 * and refill it from the session, holding on to the text that was shown. A radio button carries
 * its value in its own text, so checkValue() and checkedValue() both go through buttonValue().
 * WorkingDirectory stands apart: it notes the current directory when made and returns to it on
 * restore().
 */
#include "gui/shell/FileWindowParts.h"

#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/QtStrings.h"
#include "shell/Text.h"
#include "store/Table.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <system_error>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr int FileNameCharactersShown = 40;
constexpr int CategoryCharactersShown = 30;

} // namespace

FileNameField::FileNameField(QWidget* parent, int maximumLength)
    : name(new QComboBox(parent))
    , history(new QStandardItemModel(parent))
    , browse(new QPushButton(u"&Browse"_s, parent)) {
    name->setObjectName(u"fileName"_s);
    // Must come before the length limit: lineEdit() is null while the box is not editable.
    name->setEditable(true);
    name->setInsertPolicy(QComboBox::NoInsert);
    name->lineEdit()->setMaxLength(maximumLength);
    name->setMinimumContentsLength(FileNameCharactersShown);
    auto* historyView = new QTreeView(name);
    historyView->setRootIsDecorated(false);
    name->setModel(history);
    name->setView(historyView);
    browse->setObjectName(u"browseButton"_s);
}

QHBoxLayout* FileNameField::row() const {
    auto* row = new QHBoxLayout;
    row->addWidget(name, 1);
    row->addWidget(browse);
    return row;
}

void FileNameField::reload(store::Session& session, std::string_view type, const QString& heading) {
    const auto shown = name->currentText();
    // clear() drops the column heading along with the rows, so the heading is set again on each
    // reload. Changing the rows can also change the edit text, hence the copy taken first.
    history->clear();
    history->setHorizontalHeaderLabels({heading});
    for (const auto& used : store::FileHistory(session).names(type)) {
        history->appendRow(new QStandardItem(toQt(used)));
    }
    name->setEditText(shown);
}

CategoryField::CategoryField(QWidget* parent, const QString& promptText)
    : prompt(new QLabel(promptText, parent))
    , category(new QComboBox(parent)) {
    prompt->setObjectName(u"categoryPrompt"_s);
    category->setObjectName(u"category"_s);
    category->setMinimumContentsLength(CategoryCharactersShown);
    category->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    prompt->setBuddy(category);
    // The row keeps its room while hidden, so that the window neither jumps nor clips when it shows.
    for (QWidget* widget : {static_cast<QWidget*>(prompt), static_cast<QWidget*>(category)}) {
        auto policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
}

QHBoxLayout* CategoryField::row() const {
    auto* row = new QHBoxLayout;
    row->addWidget(prompt);
    row->addWidget(category, 1);
    return row;
}

void CategoryField::setVisible(bool visible) {
    prompt->setVisible(visible);
    category->setVisible(visible);
}

void CategoryField::reload(store::Session& session) {
    const auto shown = category->currentText();
    category->clear();
    auto cursor = session.categories().read({.key = store::CategoriesKeys::K_Category});
    store::CategoriesRecord record;
    while (cursor.next(record)) {
        category->addItem(toQt(record.Category.str()));
    }
    // The first item added to an empty box becomes the current one, so the choice has to be set
    // again. When the old category is gone, findText() gives -1 and the box shows no choice.
    category->setCurrentIndex(category->findText(shown));
}

DialogButtons::DialogButtons(QWidget* parent)
    : ok(new QPushButton(u"&OK"_s, parent))
    , cancel(new QPushButton(u"Cancel"_s, parent))
    , help(new QPushButton(u"Help!"_s, parent)) {
    ok->setObjectName(u"okButton"_s);
    ok->setDefault(true);
    cancel->setObjectName(u"cancelButton"_s);
    help->setObjectName(u"helpButton"_s);
    // Under a parent of another type Escape is left alone. The clicks of all three buttons are for
    // the owning window to connect.
    if (auto* window = qobject_cast<ProcedureWindow*>(parent)) {
        window->setEscapeButton(cancel);
    }
}

QHBoxLayout* DialogButtons::row(QWidget* leading) const {
    auto* row = new QHBoxLayout;
    if (leading != nullptr) {
        row->addWidget(leading);
    }
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}

QGroupBox* radioGroup(QWidget* parent, const QString& title, const QString& name, const QStringList& texts,
                      QButtonGroup*& group) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    // The box owns the group, so the pointer handed back through `group` is valid as long as the
    // box lives.
    group = new QButtonGroup(box);
    for (const auto& text : texts) {
        auto* button = new QRadioButton(text, box);
        layout->addWidget(button);
        group->addButton(button);
    }
    return box;
}

QString buttonValue(const QAbstractButton* button) {
    // "&Comma" gives "Comma". Rewording a button therefore changes the value that is read from it
    // and matched against it.
    return button == nullptr ? QString() : QString(button->text()).remove(u'&');
}

QString checkedValue(const QButtonGroup* group) {
    return buttonValue(group->checkedButton());
}

void checkValue(QButtonGroup* group, const std::string& value) {
    // An exclusive group refuses to turn off its checked button, so a value that matches no button
    // would leave the old choice on.
    group->setExclusive(false);
    for (auto* button : group->buttons()) {
        button->setChecked(toStd(buttonValue(button)) == shell::trimRight(value));
    }
    group->setExclusive(true);
}

WorkingDirectory::WorkingDirectory()
    : m_directory(std::filesystem::current_path()) {}

void WorkingDirectory::restore() const {
    // The error_code overload keeps a directory that has since vanished from throwing; the process
    // then stays where it is.
    std::error_code ignored;
    std::filesystem::current_path(m_directory, ignored);
}

} // namespace qv::gui
