#include "gui/export/ExportMain.h"

#include "export/ExportFile.h"
#include "export/ExportFileDescription.h"
#include "gui/export/ExportHelp.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "locations/Launcher.h"
#include "shell/Text.h"
#include "store/FileHistory.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr int CategoryCharactersShown = 30;
constexpr int FileNameWidth = 255;

// The export file is replaced without asking, as every export does.
QString chooseWithDialog(QWidget* parent, const QString& caption, const QString& filters) {
    return QFileDialog::getSaveFileName(parent, caption, QString(), filters, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

ExportMain::FileChooser& fileChooser() {
    static ExportMain::FileChooser chooser = chooseWithDialog;
    return chooser;
}

// A boxed group of radio buttons whose values are their texts without the "&".
QGroupBox* optionGroup(QWidget* parent, const QString& title, const QString& name,
                       std::initializer_list<QString> texts, QButtonGroup*& group) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (const auto& text : texts) {
        auto* button = new QRadioButton(text, box);
        layout->addWidget(button);
        group->addButton(button);
    }
    return box;
}

QString valueOf(const QAbstractButton* button) {
    return button == nullptr ? QString() : QString(button->text()).remove(u'&');
}

void check(QButtonGroup* group, const std::string& value) {
    // Without a value no button is on, as on the first use.
    group->setExclusive(false);
    for (auto* button : group->buttons()) {
        button->setChecked(toStd(valueOf(button)) == shell::trimRight(value));
    }
    group->setExclusive(true);
}

} // namespace

void ExportMain::setFileChooser(FileChooser chooser) {
    fileChooser() = chooser ? std::move(chooser) : FileChooser(chooseWithDialog);
}

exporting::ExportSettings& ExportMain::remembered() {
    static exporting::ExportSettings settings;
    return settings;
}

ExportMain::ExportMain(ProgramContext& context)
    : ProcedureWindow(context, ProcedureName) {
    setWindowTitle(u"Export"_s);
    setResizable(false);
    setHelpPage(u"export"_s);
    useTable(session().categories());
    useTable(session().history());
    m_directory = std::filesystem::current_path();
    setupControls();
    setupConnections();
    loadChoices();
}

void ExportMain::setupControls() {
    auto* filePrompt = new QLabel(u"E&xport to File:"_s, this);
    auto* intro = new QLabel(
        u"This option allows you to export your Quorvane database to a text or HTML file."_s, this);
    intro->setWordWrap(true);
    m_file = new QComboBox(this);
    m_file->setObjectName(u"fileName"_s);
    m_file->setEditable(true);
    m_file->setInsertPolicy(QComboBox::NoInsert);
    m_file->lineEdit()->setMaxLength(FileNameWidth);
    m_file->setMinimumContentsLength(40);
    m_history = new QStandardItemModel(this);
    auto* historyView = new QTreeView(m_file);
    historyView->setRootIsDecorated(false);
    m_file->setModel(m_history);
    m_file->setView(historyView);
    filePrompt->setBuddy(m_file);
    m_browse = new QPushButton(u"&Browse"_s, this);
    m_browse->setObjectName(u"browseButton"_s);

    m_categoryPrompt = new QLabel(u"Category to Ex&port:"_s, this);
    m_categoryPrompt->setObjectName(u"categoryPrompt"_s);
    m_category = new QComboBox(this);
    m_category->setObjectName(u"category"_s);
    m_category->setMinimumContentsLength(CategoryCharactersShown);
    m_category->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_categoryPrompt->setBuddy(m_category);

    m_ok = new QPushButton(u"&OK"_s, this);
    m_ok->setObjectName(u"okButton"_s);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_help = new QPushButton(u"Help!"_s, this);
    m_help->setObjectName(u"helpButton"_s);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    auto* options = new QHBoxLayout;
    options->addWidget(typeGroup());
    auto* right = new QVBoxLayout;
    right->addWidget(categoriesGroup());
    right->addWidget(orderGroup());
    options->addLayout(right);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(m_categoryPrompt);
    categoryRow->addWidget(m_category, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filePrompt);
    layout->addWidget(intro);
    layout->addLayout(fileRow);
    layout->addLayout(options);
    layout->addLayout(categoryRow);
    layout->addWidget(additionalGroup());
    layout->addLayout(buttons);

    QWidget* order[] = {m_file,
                        m_browse,
                        m_types->buttons().first(),
                        m_categories->buttons().first(),
                        m_category,
                        m_orders->buttons().first(),
                        m_siteInfo,
                        m_rating,
                        m_ok,
                        m_cancel,
                        m_help};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

QGroupBox* ExportMain::typeGroup() {
    auto* box = optionGroup(
        this, u"&Export Type"_s, u"exportType"_s,
        {u"HTML - &Table"_s, u"&HTML - Simple"_s, u"HTML - &Frame"_s, u"&ASCII"_s, u"Comma-&Delimited"_s},
        m_types);
    m_types->buttons().at(2)->setToolTip(
        u"Creates a set of HTML files with frames and alternative for non-frame capable browsers"_s);
    return box;
}

QGroupBox* ExportMain::categoriesGroup() {
    return optionGroup(this, u"Export &Categories"_s, u"exportCategories"_s, {u"&All"_s, u"&Selected"_s},
                       m_categories);
}

QGroupBox* ExportMain::orderGroup() {
    auto* box =
        optionGroup(this, u"Export O&rder"_s, u"exportOrder"_s, {u"Location"_s, u"Description"_s}, m_orders);
    box->setToolTip(u"Sort within category by location or description"_s);
    return box;
}

QGroupBox* ExportMain::additionalGroup() {
    auto* box = new QGroupBox(u"Additional Information to Export"_s, this);
    box->setObjectName(u"additional"_s);
    m_siteInfo = new QCheckBox(u"Export Site Info"_s, box);
    m_siteInfo->setObjectName(u"siteInfo"_s);
    m_rating = new QCheckBox(u"Export Rating"_s, box);
    m_rating->setObjectName(u"rating"_s);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(m_siteInfo);
    layout->addWidget(m_rating);
    return box;
}

void ExportMain::setupConnections() {
    connect(m_file->lineEdit(), &QLineEdit::editingFinished, this, &ExportMain::acceptFileName);
    connect(m_browse, &QPushButton::clicked, this, &ExportMain::browse);
    connect(m_categories, &QButtonGroup::buttonToggled, this, &ExportMain::updateCategoryVisibility);
    connect(m_ok, &QPushButton::clicked, this, &ExportMain::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
    connect(m_help, &QPushButton::clicked, this, &ExportMain::showHelp);
}

void ExportMain::opened() {
    m_file->setFocus();
}

void ExportMain::loadChoices() {
    remembered() = exporting::ExportSettings::read(context().quorvaIni(), remembered());
    remembered().body = context().values().bodyFlag != 0;
    reloadHistory();
    reloadCategories();
    showChoices(remembered());
}

void ExportMain::showChoices(const exporting::ExportSettings& settings) {
    m_file->setEditText(toQt(settings.fileName));
    m_acceptedName = m_file->currentText();
    check(m_types, settings.type);
    check(m_categories, settings.categories);
    check(m_orders, settings.order);
    m_category->setCurrentIndex(m_category->findText(toQt(settings.category)));
    m_siteInfo->setChecked(settings.siteInfo);
    m_rating->setChecked(settings.rating);
    updateCategoryVisibility();
}

exporting::ExportSettings ExportMain::choices() const {
    exporting::ExportSettings settings = remembered();
    settings.fileName = shell::trimmedRight(toStd(m_file->currentText()));
    settings.type = toStd(valueOf(m_types->checkedButton()));
    settings.categories = toStd(valueOf(m_categories->checkedButton()));
    settings.category = toStd(m_category->currentText());
    settings.siteInfo = m_siteInfo->isChecked();
    settings.rating = m_rating->isChecked();
    settings.order = toStd(valueOf(m_orders->checkedButton()));
    if (settings.order.empty()) {
        settings.order = exporting::LocationOrder;
    }
    return settings;
}

void ExportMain::reloadHistory() {
    const auto shown = m_file->currentText();
    m_history->clear();
    m_history->setHorizontalHeaderLabels({u"Previously Exported Files"_s});
    for (const auto& name : store::FileHistory(session()).names(store::FileHistory::Export)) {
        m_history->appendRow(new QStandardItem(toQt(name)));
    }
    m_file->setEditText(shown);
}

void ExportMain::reloadCategories() {
    const auto shown = m_category->currentText();
    m_category->clear();
    auto cursor = session().categories().read({.key = store::CategoriesKeys::K_Category});
    store::CategoriesRecord record;
    while (cursor.next(record)) {
        m_category->addItem(toQt(record.Category.str()));
    }
    m_category->setCurrentIndex(m_category->findText(shown));
}

// Hidden only for "All": on first use, with no choice made, the category can be chosen.
void ExportMain::updateCategoryVisibility() {
    const bool all = valueOf(m_categories->checkedButton()) == QLatin1String(exporting::AllCategories);
    m_categoryPrompt->setHidden(all);
    m_category->setHidden(all);
}

void ExportMain::acceptFileName() {
    const auto typed = toStd(m_file->currentText());
    const auto type = toStd(valueOf(m_types->checkedButton()));
    m_acceptedName = toQt(exporting::ExportSettings::withDefaultExtension(typed, type));
    if (m_acceptedName != m_file->currentText()) {
        m_file->setEditText(m_acceptedName);
    }
}

// The file dialog may change the process's directory; the data files and relative names are found
// through the directory that was current when the window opened.
void ExportMain::restoreDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(m_directory, ignored);
}

void ExportMain::browse() {
    const QString chosen =
        fileChooser()(this, u"Choose a File"_s, u"All Files (*);;HTML files (*.htm);;ASCII files (*.txt)"_s);
    // A cancelled dialog empties the name.
    m_file->setEditText(chosen);
    m_acceptedName = chosen;
    restoreDirectory();
}

void ExportMain::accept() {
    restoreDirectory();
    // OK by its mnemonic leaves the entry without its accepted event.
    if (m_file->currentText() != m_acceptedName) {
        acceptFileName();
    }
    const auto settings = choices();
    if (settings.fileName.empty()) {
        m_file->setFocus();
        context().errors().show(
            {.caption = "Information Required", .text = "You must enter an export file name."});
        return;
    }
    store::FileHistory(session()).recordUse(store::FileHistory::Export, settings.fileName, context().clock());
    remembered() = settings;
    (void)settings.write(context().quorvaIni());
    runExport(settings);
}

void ExportMain::runExport(const exporting::ExportSettings& settings) {
    const char* procedure = settings.descriptionOrder() ? exporting::ExportFileDescription::ProcedureName
                                                        : exporting::ExportFile::ProcedureName;
    auto* progress = new ProcessWindow(context(), procedure, u"Processing Records"_s);
    progress->setUserText(u"Exporting"_s);
    progress->setCaller(this);
    auto status =
        std::make_shared<exporting::ExportOutcome::Status>(exporting::ExportOutcome::Status::Failed);
    progress->setContinuation([window = QPointer<ExportMain>(this), status,
                               name = settings.fileName](shell::Response, std::int64_t) {
        if (!window) {
            return;
        }
        window->reloadHistory();
        window->reloadCategories();
        // After ending on a file error, or without a file to open, there is nothing to launch.
        if (*status != exporting::ExportOutcome::Status::Ended &&
            *status != exporting::ExportOutcome::Status::Failed) {
            window->askToLaunch(name);
        }
        Q_EMIT window->exportEnded(*status);
    });
    progress->run([settings, status, &clock = context().clock()](ProcessControl& control) {
        exporting::ExportHooks hooks;
        hooks.progress = [&control, done = std::int64_t{0}](std::int64_t read, std::int64_t total) mutable {
            control.setTotal(total);
            control.advance(read - done);
            done = read;
        };
        hooks.cancelRequested = [&control] { return control.cancelled(); };
        *status = exporting::ExportFile(control.session(), settings, clock, hooks).run().status;
    });
}

void ExportMain::askToLaunch(const std::string& fileName) {
    const auto answer = context().errors().show({.caption = "Export Complete",
                                                 .text = "Would you like to launch " + fileName + " now?",
                                                 .icon = shell::MessageIcon::Exclamation,
                                                 .buttons = shell::MessageButtons::YesNo,
                                                 .defaultAnswer = shell::MessageAnswer::Yes});
    if (answer == shell::MessageAnswer::Yes) {
        (void)context().launcher().launch(fileName, {});
    }
}

void ExportMain::showHelp() {
    restoreDirectory();
    ExportHelp::open(context(), this);
}

} // namespace qv::gui
