#include "gui/export/ExportMain.h"

#include "export/ExportFile.h"
#include "export/ExportFileDescription.h"
#include "gui/export/ExportHelp.h"
#include "gui/shell/FileDialogs.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "locations/Launcher.h"
#include "shell/Text.h"
#include "store/FileHistory.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr int FileNameWidth = 255;

// The export file is replaced without asking, as every export does.
QString chooseWithDialog(QWidget* parent, const QString& caption, const QString& filters) {
    return chooseFileToSave(parent, caption, filters, false);
}

// One chooser serves all export windows. Being created on first use, it can be replaced before any
// window exists.
ReplaceableFileChooser& fileChooser() {
    static ReplaceableFileChooser chooser(chooseWithDialog);
    return chooser;
}

} // namespace

void ExportMain::setFileChooser(FileChooser chooser) {
    fileChooser().set(std::move(chooser));
}

// Lives as long as the program, so a window opened later starts from the choices of the one
// before.
exporting::ExportSettings& ExportMain::remembered() {
    static exporting::ExportSettings settings;
    return settings;
}

ExportMain::ExportMain(ProgramContext& context)
    : ProcedureWindow(context, ProcedureName)
    , m_file(this, FileNameWidth)
    , m_category(this, u"Category to Ex&port:"_s)
    , m_buttons(this) {
    setWindowTitle(u"Export"_s);
    setResizable(false);
    setHelpPage(u"export"_s);
    useTable(session().categories());
    useTable(session().history());
    // The order matters: the connections need the controls, and loadChoices() fills controls that
    // must exist by then.
    setupControls();
    setupConnections();
    loadChoices();
}

void ExportMain::setupControls() {
    auto* filePrompt = new QLabel(u"E&xport to File:"_s, this);
    filePrompt->setBuddy(m_file.name);
    auto* intro = new QLabel(
        u"This option allows you to export your Quorvane database to a text or HTML file."_s, this);
    intro->setWordWrap(true);

    auto* options = new QHBoxLayout;
    options->addWidget(typeGroup());
    auto* right = new QVBoxLayout;
    right->addWidget(categoriesGroup());
    right->addWidget(orderGroup());
    options->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filePrompt);
    layout->addWidget(intro);
    layout->addLayout(m_file.row());
    layout->addLayout(options);
    layout->addLayout(m_category.row());
    layout->addWidget(additionalGroup());
    layout->addStretch(1);
    layout->addLayout(m_buttons.row());

    // Lists the widgets in the order Tab visits them, with the first button standing for its radio
    // group. It must follow the layout code, as the group functions called there set the pointers
    // used here.
    QWidget* order[] = {m_file.name,
                        m_file.browse,
                        m_types->buttons().first(),
                        m_categories->buttons().first(),
                        m_category.category,
                        m_orders->buttons().first(),
                        m_siteInfo,
                        m_rating,
                        m_buttons.ok,
                        m_buttons.cancel,
                        m_buttons.help};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

QGroupBox* ExportMain::typeGroup() {
    auto* box = radioGroup(this, u"&Export Type"_s, u"exportType"_s,
                           {u"HTML - &Table"_s, u"&HTML - Simple"_s, u"HTML - &Frame"_s, u"&ASCII"_s,
                            u"Comma-&Delimited"_s, u"Boo&kmark File"_s},
                           m_types);
    m_types->buttons().at(2)->setToolTip(
        u"Creates a set of HTML files with frames and alternative for non-frame capable browsers"_s);
    m_types->buttons().at(5)->setToolTip(
        u"Creates a bookmark file that browsers import with a folder for every category"_s);
    return box;
}

QGroupBox* ExportMain::categoriesGroup() {
    return radioGroup(this, u"Export &Categories"_s, u"exportCategories"_s, {u"A&ll"_s, u"&Selected"_s},
                      m_categories);
}

QGroupBox* ExportMain::orderGroup() {
    m_orderGroup =
        radioGroup(this, u"Export O&rder"_s, u"exportOrder"_s, {u"Location"_s, u"Description"_s}, m_orders);
    m_orderGroup->setToolTip(u"Sort within category by location or description"_s);
    return m_orderGroup;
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
    connect(m_file.name->lineEdit(), &QLineEdit::editingFinished, this, &ExportMain::acceptFileName);
    connect(m_file.browse, &QPushButton::clicked, this, &ExportMain::browse);
    connect(m_categories, &QButtonGroup::buttonToggled, this, &ExportMain::updateCategoryVisibility);
    connect(m_types, &QButtonGroup::buttonToggled, this, &ExportMain::updateListChoices);
    connect(m_buttons.ok, &QPushButton::clicked, this, &ExportMain::accept);
    connect(m_buttons.cancel, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
    connect(m_buttons.help, &QPushButton::clicked, this, &ExportMain::showHelp);
}

void ExportMain::opened() {
    m_file.name->setFocus();
}

void ExportMain::loadChoices() {
    remembered() = exporting::ExportSettings::read(context().quorvaIni(), remembered());
    // The body flag comes from the program's values, not from the ini file, and has no control in
    // this window.
    remembered().body = context().values().bodyFlag != 0;
    reloadHistory();
    // The list has to be filled before showChoices(), which looks the saved category up in it.
    m_category.reload(session());
    showChoices(remembered());
}

void ExportMain::showChoices(const exporting::ExportSettings& settings) {
    m_file.name->setEditText(toQt(settings.fileName));
    m_acceptedName = m_file.name->currentText();
    checkValue(m_types, settings.type);
    checkValue(m_categories, settings.categories);
    checkValue(m_orders, settings.order);
    m_category.category->setCurrentIndex(m_category.category->findText(toQt(settings.category)));
    m_siteInfo->setChecked(settings.siteInfo);
    m_rating->setChecked(settings.rating);
    updateCategoryVisibility();
    updateListChoices();
}

exporting::ExportSettings ExportMain::choices() const {
    // Starts from the remembered settings so that values without a control here, such as body, are
    // carried along.
    exporting::ExportSettings settings = remembered();
    // A name made of blanks alone becomes empty here, which accept() then refuses.
    settings.fileName = shell::trimmedRight(toStd(m_file.name->currentText()));
    settings.type = toStd(checkedValue(m_types));
    settings.categories = toStd(checkedValue(m_categories));
    settings.category = toStd(m_category.category->currentText());
    settings.siteInfo = m_siteInfo->isChecked();
    settings.rating = m_rating->isChecked();
    settings.order = toStd(checkedValue(m_orders));
    // With no order button checked, the export is sorted by location.
    if (settings.order.empty()) {
        settings.order = exporting::LocationOrder;
    }
    return settings;
}

void ExportMain::reloadHistory() {
    m_file.reload(session(), store::FileHistory::Export, u"Previously Exported Files"_s);
}

// Hidden only for "All": on first use, with no choice made, the category can be chosen.
void ExportMain::updateCategoryVisibility() {
    m_category.setVisible(checkedValue(m_categories) != QLatin1String(exporting::AllCategories));
}

// The bookmark file has its own order and always the site information: the choices that do not
// apply to it are shown as they are kept, but cannot be changed.
void ExportMain::updateListChoices() {
    const bool apply = exporting::takesListChoices(exporting::exportFormOf(toStd(checkedValue(m_types))));
    m_orderGroup->setEnabled(apply);
    m_siteInfo->setEnabled(apply);
    m_rating->setEnabled(apply);
}

// Completes the typed name with the default extension for the chosen export type and notes the
// result in m_acceptedName.
void ExportMain::acceptFileName() {
    const auto typed = toStd(m_file.name->currentText());
    const auto type = toStd(checkedValue(m_types));
    m_acceptedName = toQt(exporting::ExportSettings::withDefaultExtension(typed, type));
    if (m_acceptedName != m_file.name->currentText()) {
        m_file.name->setEditText(m_acceptedName);
    }
}

void ExportMain::browse() {
    const QString chosen =
        fileChooser()(this, u"Choose a File"_s, u"All Files (*);;HTML files (*.htm);;ASCII files (*.txt)"_s);
    // A cancelled dialog empties the name.
    m_file.name->setEditText(chosen);
    // Counts the chosen name as accepted, so accept() does not send it through acceptFileName()
    // for an extension.
    m_acceptedName = chosen;
    m_directory.restore();
}

void ExportMain::accept() {
    m_directory.restore();
    // OK by its mnemonic leaves the entry without its accepted event.
    if (m_file.name->currentText() != m_acceptedName) {
        acceptFileName();
    }
    const auto settings = choices();
    if (settings.fileName.empty()) {
        m_file.name->setFocus();
        context().errors().show(
            {.caption = "Information Required", .text = "You must enter an export file name."});
        return;
    }
    // Without a type the run would write nothing but an empty file in place of the named one.
    if (exporting::exportFormOf(settings.type) == exporting::ExportForm::None) {
        m_types->buttons().first()->setFocus();
        context().errors().show(
            {.caption = "Information Required", .text = "You must choose an export type."});
        return;
    }
    // No location has a blank category: the file would be empty.
    if (settings.selectedOnly() && shell::trimRight(settings.category).empty()) {
        m_category.category->setFocus();
        context().errors().show(
            {.caption = "Information Required", .text = "You must choose a category to export."});
        return;
    }
    store::FileHistory(session()).recordUse(store::FileHistory::Export, settings.fileName, context().clock());
    remembered() = settings;
    (void)settings.write(context().quorvaIni());
    runExport(settings);
}

void ExportMain::runExport(const exporting::ExportSettings& settings) {
    const char* procedure = settings.writesDescriptionOrder()
                                ? exporting::ExportFileDescription::ProcedureName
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
        window->m_category.reload(window->session());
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
        context().launch(fileName);
    }
}

void ExportMain::showHelp() {
    m_directory.restore();
    ExportHelp::open(context(), this);
}

} // namespace qv::gui
