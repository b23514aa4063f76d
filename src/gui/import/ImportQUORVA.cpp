#include "gui/import/ImportQUORVA.h"

#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "import/OlderLocationsImport.h"
#include "shell/Text.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr int FileNameWidth = 255;
constexpr int FileNameCharactersShown = 45;

// Gives an empty string when the dialog is cancelled, which browse() takes as no choice.
QString chooseWithDialog(QWidget* parent, const QString& caption, const QString& filters) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filters);
}

// Shared by all windows of this class and created at first use, so a chooser set through
// setFileChooser() also serves windows opened later.
ReplaceableFileChooser& fileChooser() {
    static ReplaceableFileChooser chooser(chooseWithDialog);
    return chooser;
}

} // namespace

void ImportQUORVA::setFileChooser(FileChooser chooser) {
    fileChooser().set(std::move(chooser));
}

ImportQUORVA::ImportQUORVA(ProgramContext& context)
    : ProcedureWindow(context, ProcedureName) {
    setWindowTitle(u"Import from Quorvane Database"_s);
    setResizable(false);
    // Must come before setupControls(), which takes the initial text of the file field from this
    // value.
    context.values().fileName = import::OlderLocationsImport::OlderFileName;
    setupControls();
    connect(m_browse, &QPushButton::clicked, this, &ImportQUORVA::browse);
    connect(m_ok, &QPushButton::clicked, this, &ImportQUORVA::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
    // Return presses the button that has the focus, else OK (the default button); Escape is Cancel.
    setEscapeButton(m_cancel);
}

void ImportQUORVA::setupControls() {
    auto* intro = new QLabel(
        u"This option will import *only* location information from another\nQuorvane database."_s, this);
    m_file = new QLineEdit(toQt(context().values().fileName), this);
    m_file->setObjectName(u"fileName"_s);
    // The field accepts up to 255 characters, but its minimum width is that of 45 average ones;
    // longer names scroll.
    m_file->setMaxLength(FileNameWidth);
    m_file->setMinimumWidth(fontMetrics().averageCharWidth() * FileNameCharactersShown);
    auto* prompt = new QLabel(u"&Import from:"_s, this);
    prompt->setBuddy(m_file);
    m_browse = new QPushButton(u"&Browse"_s, this);
    m_browse->setObjectName(u"browseButton"_s);
    m_ok = new QPushButton(u"&OK"_s, this);
    m_ok->setObjectName(u"okButton"_s);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_cancel->setObjectName(u"cancelButton"_s);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(prompt);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(fileRow);
    layout->addLayout(buttons);
    setTabOrder(m_file, m_browse);
    setTabOrder(m_browse, m_ok);
    setTabOrder(m_ok, m_cancel);
}

void ImportQUORVA::opened() {
    m_file->setFocus();
}

void ImportQUORVA::browse() {
    const QString chosen = fileChooser()(this, u"Choose a File"_s, u"Quorvane Database (URL_L.TPS)"_s);
    m_directory.restore();
    if (!chosen.isEmpty()) {
        m_file->setText(chosen);
        context().values().fileName = toStd(chosen);
        m_ok->setFocus();
    }
}

void ImportQUORVA::accept() {
    const std::string typed = toStd(m_file->text());
    const std::string shown = import::OlderLocationsImport::shownName(shell::trimmedRight(typed));
    m_file->setText(toQt(shown));
    // A file that is there is read whatever its name: the reader tells why it is no older database
    // ("too short for its header"), where the name alone said nothing of the kind.
    std::error_code error;
    const bool exists =
        std::filesystem::is_regular_file(import::OlderLocationsImport::existingFile(shown), error);
    if (!exists &&
        shell::toUpper(shown).find(import::OlderLocationsImport::OlderFileName) == std::string::npos) {
        m_file->setFocus();
        context().errors().show(
            {.caption = "Cannot Import",
             .text = "You can only import from databases created by Quorvane version 1.5 and above.",
             .icon = shell::MessageIcon::Exclamation});
        return;
    }
    context().values().fileName = shown;
    m_directory.restore();
    runImport(shown);
}

void ImportQUORVA::runImport(const std::string& fileName) {
    auto* progress =
        new ProcessWindow(context(), import::OlderLocationsImport::ProcedureName, u"Processing Records"_s);
    progress->setCaller(this);
    auto added = std::make_shared<long>(0);
    progress->setContinuation([window = QPointer<ImportQUORVA>(this), added,
                               &notice = context().refreshNotice()](shell::Response, std::int64_t) {
        if (*added > 0) {
            notice.post();
        }
        if (window) {
            Q_EMIT window->importEnded(*added);
        }
    });
    progress->run([fileName, added](ProcessControl& control) {
        import::OlderImportHooks hooks;
        hooks.progress = [&control](std::int64_t done, std::int64_t total) {
            control.setTotal(total);
            control.advance(done - control.done());
        };
        hooks.cancelRequested = [&control] { return control.cancelled(); };
        *added = import::OlderLocationsImport(control.session(), fileName, hooks).run().added;
    });
}

} // namespace qv::gui
