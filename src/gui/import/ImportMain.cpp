#include "gui/import/ImportMain.h"

#include "gui/import/GuiCategoryAsker.h"
#include "gui/import/ImportHelp.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "import/ImportFile.h"
#include "shell/Text.h"
#include "store/FileHistory.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr std::array<const char*, 3> Kinds = {import::HtmlDocument, import::CommaDelimitedFile,
                                              import::AnyAsciiTextFile};
constexpr std::array<const char*, 3> Methods = {import::SelectedCategory, import::MakeBestGuess,
                                                import::AskForEachUrl};
constexpr int CategoryCharactersShown = 30;

ImportMain::FileChooser& fileChooser() {
    static ImportMain::FileChooser chooser = [](QWidget* parent, const QString& caption,
                                                const QString& filters) {
        return QFileDialog::getOpenFileName(parent, caption, QString(), filters);
    };
    return chooser;
}

QButtonGroup* optionGroup(QWidget* parent, const QString& title, const QString& name,
                          const std::array<const char*, 3>& values, QVBoxLayout*& layout, QGroupBox*& box) {
    box = new QGroupBox(title, parent);
    box->setObjectName(name);
    layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (const char* value : values) {
        auto* button = new QRadioButton(QString::fromLatin1(value), box);
        layout->addWidget(button);
        group->addButton(button);
    }
    return group;
}

QString checkedText(const QButtonGroup* group) {
    const auto* button = group->checkedButton();
    return button == nullptr ? QString() : button->text();
}

void check(QButtonGroup* group, const std::string& value) {
    for (auto* button : group->buttons()) {
        if (toStd(button->text()) == value) {
            button->setChecked(true);
        }
    }
}

} // namespace

void ImportMain::setFileChooser(FileChooser chooser) {
    fileChooser() = std::move(chooser);
}

ImportMain::ImportMain(ProgramContext& context)
    : ProcedureWindow(context, ProcedureName) {
    setWindowTitle(u"Import"_s);
    setResizable(false);
    useTable(session().categories());
    useTable(session().history());
    m_directory = std::filesystem::current_path();
    setupControls();
    setupConnections();
    loadChoices();
}

void ImportMain::setupControls() {
    auto* intro = new QLabel(
        u"This option allows you to import from various documents into your Quorvane database."_s, this);
    intro->setWordWrap(true);

    auto* filePrompt = new QLabel(u"Import from &File:"_s, this);
    m_file = new QComboBox(this);
    m_file->setObjectName(u"fileName"_s);
    m_file->setEditable(true);
    m_file->setInsertPolicy(QComboBox::NoInsert);
    m_file->lineEdit()->setMaxLength(255);
    m_file->setMinimumContentsLength(40);
    m_history = new QStandardItemModel(this);
    auto* historyView = new QTreeView(m_file);
    historyView->setRootIsDecorated(false);
    m_file->setModel(m_history);
    m_file->setView(historyView);
    filePrompt->setBuddy(m_file);
    m_browse = new QPushButton(u"&Browse"_s, this);
    m_browse->setObjectName(u"browseButton"_s);

    QVBoxLayout* kindLayout = nullptr;
    QGroupBox* kindBox = nullptr;
    m_kinds = optionGroup(this, u"Import From"_s, u"importFrom"_s, Kinds, kindLayout, kindBox);
    QVBoxLayout* methodLayout = nullptr;
    QGroupBox* methodBox = nullptr;
    m_methods = optionGroup(this, u"Category Determination Method"_s, u"categoryMethod"_s, Methods,
                            methodLayout, methodBox);

    m_categoryPrompt = new QLabel(u"Category to Import:"_s, this);
    m_categoryPrompt->setObjectName(u"categoryPrompt"_s);
    m_category = new QComboBox(this);
    m_category->setObjectName(u"category"_s);
    m_category->setMinimumContentsLength(CategoryCharactersShown);
    m_category->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_categoryPrompt->setBuddy(m_category);

    m_favorites = new QPushButton(u"Internet Explorer..."_s, this);
    m_favorites->setObjectName(u"favoritesButton"_s);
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
    options->addWidget(kindBox);
    options->addWidget(methodBox);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(m_categoryPrompt);
    categoryRow->addWidget(m_category, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_favorites);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(filePrompt);
    layout->addLayout(fileRow);
    layout->addLayout(options);
    layout->addLayout(categoryRow);
    layout->addLayout(buttons);

    QWidget* order[] = {m_file,
                        m_browse,
                        m_kinds->buttons().first(),
                        m_methods->buttons().first(),
                        m_category,
                        m_favorites,
                        m_ok,
                        m_cancel,
                        m_help};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void ImportMain::setupConnections() {
    connect(m_browse, &QPushButton::clicked, this, &ImportMain::browse);
    connect(m_methods, &QButtonGroup::buttonToggled, this, &ImportMain::updateCategoryVisibility);
    connect(m_favorites, &QPushButton::clicked, this, &ImportMain::importFavorites);
    connect(m_ok, &QPushButton::clicked, this, &ImportMain::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
    connect(m_help, &QPushButton::clicked, this, &ImportMain::showHelp);
}

void ImportMain::opened() {
    m_file->setFocus();
}

void ImportMain::loadChoices() {
    const auto& ini = context().quorvaIni();
    import::ImportSettings stored;
    stored.fileName = ini.read(IniSection, "Name");
    stored.kind = ini.read(IniSection, "Type");
    stored.method = ini.read(IniSection, "Categories");
    stored.selectedCategory = ini.read(IniSection, "Category");
    if (shell::trimRight(stored.kind).empty()) {
        stored.kind = import::HtmlDocument;
    }
    if (shell::trimRight(stored.method).empty()) {
        stored.method = import::MakeBestGuess;
    }
    refresh();
    showChoices(stored);
}

void ImportMain::showChoices(const import::ImportSettings& settings) {
    m_file->setEditText(toQt(settings.fileName));
    check(m_kinds, settings.kind);
    check(m_methods, settings.method);
    m_category->setCurrentIndex(m_category->findText(toQt(settings.selectedCategory)));
    updateCategoryVisibility();
}

import::ImportSettings ImportMain::choices() const {import::ImportSettings settings;
settings.fileName = shell::trimmedRight(toStd(m_file->currentText()));
settings.kind = toStd(checkedText(m_kinds));
settings.method = toStd(checkedText(m_methods));
settings.selectedCategory = toStd(m_category->currentText());
return settings;
} // namespace qv::gui

void ImportMain::storeChoices(const import::ImportSettings& settings) {
    (void)context().quorvaIni().write(IniSection, {{"Name", settings.fileName},
                                                   {"Type", settings.kind},
                                                   {"Categories", settings.method},
                                                   {"Category", settings.selectedCategory}});
}

// The drop list and the category list read afresh; what the window shows stays as it is.
void ImportMain::refresh() {
    const auto shown = choices();
    reloadHistory();
    reloadCategories();
    m_file->setEditText(toQt(shown.fileName));
    m_category->setCurrentIndex(m_category->findText(toQt(shown.selectedCategory)));
}

void ImportMain::reloadHistory() {
    m_history->clear();
    m_history->setHorizontalHeaderLabels({u"Previously Imported Files"_s});
    for (const auto& name : store::FileHistory(session()).names(store::FileHistory::Import)) {
        m_history->appendRow(new QStandardItem(toQt(name)));
    }
}

void ImportMain::reloadCategories() {
    m_category->clear();
    auto cursor = session().categories().read({.key = store::CategoriesKeys::K_Category});
    store::CategoriesRecord record;
    while (cursor.next(record)) {
        m_category->addItem(toQt(record.Category.str()));
    }
}

void ImportMain::updateCategoryVisibility() {
    const bool selected = checkedText(m_methods).startsWith(u'S');
    m_categoryPrompt->setVisible(selected);
    m_category->setVisible(selected);
}

// The file dialog may change the process's directory; the data files are found through it.
void ImportMain::restoreDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(m_directory, ignored);
}

void ImportMain::browse() {
    const QString chosen = fileChooser()(this, u"Choose a File"_s,
                                         u"All Files (*);;HTML files (*.htm *.html);;ASCII files (*.txt)"_s);
    restoreDirectory();
    if (!chosen.isEmpty()) {
        m_file->setEditText(chosen);
    }
}

void ImportMain::accept() {
    restoreDirectory();
    const auto settings = choices();
    if (settings.fileName.empty()) {
        m_file->setFocus();
        context().errors().show(
            {.caption = "Information Required", .text = "You must enter an Import file name."});
        return;
    }
    store::FileHistory(session()).recordUse(store::FileHistory::Import, settings.fileName, context().clock());
    context().values().fileName = settings.fileName;
    storeChoices(settings);
    runImport(settings);
}

void ImportMain::runImport(const import::ImportSettings& settings) {
    auto* progress = new ProcessWindow(context(), import::ImportFile::ProcedureName, u"Processing Records"_s);
    progress->setUserText(u"Importing"_s);
    progress->setCaller(this);
    auto asker = std::make_shared<GuiCategoryAsker>(context(), progress);
    auto added = std::make_shared<long>(0);
    progress->setContinuation([window = QPointer<ImportMain>(this), added](shell::Response, std::int64_t) {
        if (window) {
            window->refresh();
            Q_EMIT window->importEnded(*added);
        }
    });
    progress->run([settings, asker, added, &notice = context().refreshNotice()](ProcessControl& control) {
        import::ImportHooks hooks;
        hooks.progress = [&control, read = std::uint64_t{0}](const import::ImportProgress& progress) mutable {
            control.setTotal(static_cast<std::int64_t>(progress.totalBytes));
            control.advance(static_cast<std::int64_t>(progress.bytesRead - read));
            read = progress.bytesRead;
        };
        hooks.cancelRequested = [&control] { return control.cancelled(); };
        hooks.refreshNotice = [&notice] { notice.post(); };
        hooks.asker = asker.get();
        *added = import::ImportFile(control.session(), settings, hooks).run().added;
    });
}

void ImportMain::showHelp() {
    restoreDirectory();
    ImportHelp::open(context());
    refresh();
}

void ImportMain::importFavorites() {
    const bool available = context().procedures().contains(FavoritesProcedure);
    context().openProcedure(FavoritesProcedure);
    if (available) {
        closeWindow();
    }
}

} // namespace qv::gui
