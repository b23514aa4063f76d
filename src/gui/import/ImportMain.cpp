#include "gui/import/ImportMain.h"

#include "gui/import/GuiCategoryAsker.h"
#include "gui/import/ImportHelp.h"
#include "gui/shell/FileDialogs.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "import/ImportFile.h"
#include "shell/Text.h"
#include "store/FileHistory.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// The radio buttons are made from these texts, and the text of the checked one is what goes into
// the settings and the INI file. Changing a text therefore also changes which stored values are
// recognized.
constexpr std::array<const char*, 3> Kinds = {import::HtmlDocument, import::CommaDelimitedFile,
                                              import::AnyAsciiTextFile};
constexpr std::array<const char*, 3> Methods = {import::SelectedCategory, import::MakeBestGuess,
                                                import::AskForEachUrl};
constexpr int FileNameWidth = 255;

// One chooser for all windows of this class, made at first use with the file dialog; a replacement
// set later stays in force for the windows opened after it.
ReplaceableFileChooser& fileChooser() {
    static ReplaceableFileChooser chooser(chooseFileToOpen);
    return chooser;
}

QStringList texts(const std::array<const char*, 3>& values) {
    QStringList list;
    for (const char* value : values) {
        list.append(QString::fromLatin1(value));
    }
    return list;
}

} // namespace

void ImportMain::setFileChooser(FileChooser chooser) {
    fileChooser().set(std::move(chooser));
}

ImportMain::ImportMain(ProgramContext& context)
    : ProcedureWindow(context, ProcedureName)
    , m_file(this, FileNameWidth)
    , m_category(this, u"Category to Import:"_s)
    , m_buttons(this) {
    setWindowTitle(u"Import"_s);
    setResizable(false);
    // Both tables are named before loadChoices(), which fills the drop lists from the history and
    // the categories of this session.
    useTable(session().categories());
    useTable(session().history());
    setupControls();
    setupConnections();
    loadChoices();
}

void ImportMain::setupControls() {
    auto* intro = new QLabel(
        u"This option allows you to import from various documents into your Quorvane database."_s, this);
    intro->setWordWrap(true);
    auto* filePrompt = new QLabel(u"Import from &File:"_s, this);
    filePrompt->setBuddy(m_file.name);
    auto* options = new QHBoxLayout;
    // radioGroup() fills in the button group passed last, so both calls must come before the tab
    // order and the connections, which use m_kinds and m_methods.
    options->addWidget(radioGroup(this, u"Import From"_s, u"importFrom"_s, texts(Kinds), m_kinds));
    options->addWidget(
        radioGroup(this, u"Category Determination Method"_s, u"categoryMethod"_s, texts(Methods), m_methods));
    m_favorites = new QPushButton(u"Internet Explorer..."_s, this);
    m_favorites->setObjectName(u"favoritesButton"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(filePrompt);
    layout->addLayout(m_file.row());
    layout->addLayout(options);
    layout->addLayout(m_category.row());
    layout->addStretch(1);
    layout->addLayout(m_buttons.row(m_favorites));

    QWidget* order[] = {m_file.name,
                        m_file.browse,
                        m_kinds->buttons().first(),
                        m_methods->buttons().first(),
                        m_category.category,
                        m_favorites,
                        m_buttons.ok,
                        m_buttons.cancel,
                        m_buttons.help};
    // Links neighbours in pairs: nine widgets give eight calls. A radio group is represented by
    // its first button.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void ImportMain::setupConnections() {
    connect(m_file.browse, &QPushButton::clicked, this, &ImportMain::browse);
    connect(m_methods, &QButtonGroup::buttonToggled, this, &ImportMain::updateCategoryVisibility);
    connect(m_favorites, &QPushButton::clicked, this, &ImportMain::importFavorites);
    connect(m_buttons.ok, &QPushButton::clicked, this, &ImportMain::accept);
    connect(m_buttons.cancel, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
    connect(m_buttons.help, &QPushButton::clicked, this, &ImportMain::showHelp);
}

void ImportMain::opened() {
    m_file.name->setFocus();
}

void ImportMain::loadChoices() {
    const auto& ini = context().quorvaIni();
    import::ImportSettings stored;
    stored.fileName = ini.read(IniSection, "Name");
    stored.kind = ini.read(IniSection, "Type");
    stored.method = ini.read(IniSection, "Categories");
    stored.selectedCategory = ini.read(IniSection, "Category");
    // A blank entry, as before the first import, gets a default: HTML document for the kind, best
    // guess for the method. The file name and the category may stay empty.
    if (shell::trimRight(stored.kind).empty()) {
        stored.kind = import::HtmlDocument;
    }
    if (shell::trimRight(stored.method).empty()) {
        stored.method = import::MakeBestGuess;
    }
    // The lists have to be filled first: showChoices() looks the stored category up in the
    // category list and would not find it in an empty one.
    refresh();
    showChoices(stored);
}

void ImportMain::showChoices(const import::ImportSettings& settings) {
    m_file.name->setEditText(toQt(settings.fileName));
    checkValue(m_kinds, settings.kind);
    checkValue(m_methods, settings.method);
    // findText() gives -1 for a category that is no longer in the list, and the field then has no
    // selection.
    m_category.category->setCurrentIndex(m_category.category->findText(toQt(settings.selectedCategory)));
    // Called directly as well, since no toggle signal comes when the stored method was already the
    // checked one.
    updateCategoryVisibility();
}

import::ImportSettings ImportMain::choices() const {import::ImportSettings settings;
// Trailing blanks are cut here, so a name made up of blanks counts as empty in accept().
settings.fileName = shell::trimmedRight(toStd(m_file.name->currentText()));
settings.kind = toStd(checkedValue(m_kinds));
settings.method = toStd(checkedValue(m_methods));
settings.selectedCategory = toStd(m_category.category->currentText());
return settings;
} // namespace qv::gui

// The result of the write is dropped on purpose: choices that could not be stored do not keep the
// import from running.
void ImportMain::storeChoices(const import::ImportSettings& settings) {
    (void)context().quorvaIni().write(IniSection, {{"Name", settings.fileName},
                                                   {"Type", settings.kind},
                                                   {"Categories", settings.method},
                                                   {"Category", settings.selectedCategory}});
}

// The drop list and the category list read afresh; what the window shows stays as it is.
void ImportMain::refresh() {
    m_file.reload(session(), store::FileHistory::Import, u"Previously Imported Files"_s);
    m_category.reload(session());
}

void ImportMain::updateCategoryVisibility() {
    // The first letter of the checked method decides, so another entry of Methods beginning with S
    // would show the category field too.
    m_category.setVisible(checkedValue(m_methods).startsWith(u'S'));
}

void ImportMain::browse() {
    const QString chosen = fileChooser()(this, u"Choose a File"_s,
                                         u"All Files (*);;HTML files (*.htm *.html);;ASCII files (*.txt)"_s);
    // Done before the answer is looked at, so that a cancelled dialog is covered as well.
    m_directory.restore();
    if (!chosen.isEmpty()) {
        m_file.name->setEditText(chosen);
    }
}

void ImportMain::accept() {
    m_directory.restore();
    const auto settings = choices();
    if (settings.fileName.empty()) {
        m_file.name->setFocus();
        context().errors().show(
            {.caption = "Information Required", .text = "You must enter an Import file name."});
        return;
    }
    // Without the category every location would be refused, each with a message of its own.
    if (settings.method.starts_with('S') && shell::trimRight(settings.selectedCategory).empty()) {
        m_category.category->setFocus();
        context().errors().show(
            {.caption = "Information Required", .text = "You must choose a category to import into."});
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
    // The category dialog opens over the progress window, since this window is the one waiting
    // behind it.
    auto asker = std::make_shared<GuiCategoryAsker>(context(), progress);
    // The job writes the count and the continuation reads it, so both hold a share. It stays 0
    // when the job ends before its assignment.
    auto added = std::make_shared<long>(0);
    // The window may be gone by the time the job ends; the QPointer is then null and nothing is
    // refreshed or emitted.
    progress->setContinuation([window = QPointer<ImportMain>(this), added](shell::Response, std::int64_t) {
        if (window) {
            window->refresh();
            Q_EMIT window->importEnded(*added);
        }
    });
    // The refresh notice is fetched here, while the job is being built, so the job need not reach
    // through the window for it. Capturing asker keeps alive the object behind the plain pointer
    // in hooks.asker.
    progress->run([settings, asker, added, &notice = context().refreshNotice()](ProcessControl& control) {
        import::ImportHooks hooks;
        // The import reports bytes read since the start, but advance() takes a step, so the last
        // report is remembered. Reports of 4096 and then 10000 advance by 4096 and 5904.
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
    m_directory.restore();
    // Opened without a caller, so this window stays usable while the help is shown.
    ImportHelp::open(context());
    refresh();
}

// The import window gives way to the favorites window, not to a No to its question.
void ImportMain::importFavorites() {
    context().openProcedure(FavoritesProcedure);
    const auto running = context().procedureNames().names();
    if (std::find(running.begin(), running.end(), FavoritesProcedure) != running.end()) {
        closeWindow();
    }
}

} // namespace qv::gui
