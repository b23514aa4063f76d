/*
 * Lets the user edit the program's options in a modal dialog. The screen is filled from the
 * options in the context; OK copies the controls back into them, saves them and, when the password
 * or its use changed, asks for a new data file key at closing. The double-click choice is written
 * to the shared options as soon as it is clicked, so Cancel has to load the stored options again.
 */
#include "gui/shell/Setup.h"

#include "gui/shell/HelpViewer.h"
#include "gui/shell/Icons.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/TabHighlighting.h"
#include "shell/PasswordHash.h"
#include "shell/Text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// Both password fields share this limit; with different ones a long password could be cut in one
// field only and never match its repetition.
constexpr int passwordWidth = 32;

} // namespace

// The controls must exist before they are filled, and the connections are made last so that
// filling the screen does not run the handlers. m_before is taken ahead of any click that could
// alter the shared options.
Setup::Setup(ProgramContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_procedure(context.procedureNames(), "Setup")
    , m_session(context.store())
    , m_configuration(m_session.configuration())
    , m_before(context.options()) {
    setWindowTitle(u"Options"_s);
    setWindowIcon(icons::gearWrench());
    setWindowModality(Qt::ApplicationModal);
    setupControls();
    optionsToScreen();
    setupConnections();
    setUpTabHighlighting(this);
}

Setup::~Setup() = default;

void Setup::setupControls() {
    auto* sheet = new QTabWidget(this);
    auto* general = new QWidget(sheet);
    sheet->addTab(general, u"General"_s);

    m_noTray = new QCheckBox(u"&Do not place in tray when minimized "_s, general);
    m_noTray->setObjectName(u"noTray"_s);
    m_secure = new QCheckBox(u"&Restrict using password"_s, general);
    m_secure->setObjectName(u"secure"_s);
    m_secure->setToolTip(u"Restrict access with password protection"_s);
    auto* prompt = new QLabel(u"&Password:"_s, general);
    prompt->setToolTip(u"Password"_s);
    m_password = new QLineEdit(general);
    m_password->setObjectName(u"password"_s);
    m_password->setToolTip(u"Password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(passwordWidth);
    prompt->setBuddy(m_password);
    auto* retypePrompt = new QLabel(u"Re&type password:"_s, general);
    m_retyped = new QLineEdit(general);
    m_retyped->setObjectName(u"retypedPassword"_s);
    m_retyped->setToolTip(u"The new password once more"_s);
    m_retyped->setEchoMode(QLineEdit::Password);
    m_retyped->setMaxLength(passwordWidth);
    retypePrompt->setBuddy(m_retyped);
    m_testSecureLinks = new QCheckBox(u"Also test &https:// links"_s, general);
    m_testSecureLinks->setObjectName(u"testSecureLinks"_s);
    m_testSecureLinks->setToolTip(u"Validate All Links also tests secure (https://) addresses"_s);
    m_clearPassword = new QCheckBox(u"C&lear password"_s, general);
    m_clearPassword->setObjectName(u"clearPassword"_s);
    m_clearPassword->setToolTip(u"Remove the stored password"_s);

    auto* note =
        new QLabel(u"While the password is asked for at start-up, the locations are encrypted under it: "
                   "without it they cannot be read, by this program or any other, and nobody can "
                   "recover them. The Backup program copies the files encrypted as they are. The "
                   "data file is put under a new password when the program closes."_s,
                   general);
    note->setObjectName(u"passwordNote"_s);
    note->setWordWrap(true);

    auto* action = new QGroupBox(u"Double-click on list will"_s, general);
    action->setObjectName(u"doubleClickAction"_s);
    action->setToolTip(u"Action to be taken when double-click on list received"_s);
    m_startUrl = new QRadioButton(u"&Start URL"_s, action);
    m_startUrl->setObjectName(u"startUrl"_s);
    m_editRecord = new QRadioButton(u"&Edit Record"_s, action);
    m_editRecord->setObjectName(u"editRecord"_s);
    auto* actionLayout = new QVBoxLayout(action);
    actionLayout->addWidget(m_startUrl);
    actionLayout->addWidget(m_editRecord);

    auto* image = new QLabel(general);
    image->setPixmap(icons::wrench(QSize(64, 64), devicePixelRatioF()));
    image->setAlignment(Qt::AlignCenter);

    auto* grid = new QGridLayout(general);
    grid->addWidget(m_noTray, 0, 0, 1, 3);
    grid->addWidget(m_secure, 1, 0, 1, 3);
    grid->addWidget(prompt, 2, 0);
    grid->addWidget(m_password, 2, 1);
    grid->addWidget(retypePrompt, 3, 0);
    grid->addWidget(m_retyped, 3, 1);
    grid->addWidget(m_clearPassword, 4, 1);
    grid->addWidget(note, 5, 0, 1, 3);
    grid->addWidget(action, 6, 0, 1, 2);
    grid->addWidget(image, 6, 2);
    grid->addWidget(m_testSecureLinks, 7, 0, 1, 3);
    grid->setRowStretch(7, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(u"&OK"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"okButton"_s);
    ok->setDefault(true);
    auto* cancel = buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"cancelButton"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &Setup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Setup::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sheet);
    layout->addWidget(buttons);

    // Top to bottom as the controls stand, whatever order they were made in.
    QWidget* order[] = {m_noTray,   m_secure,     m_password,        m_retyped, m_clearPassword,
                        m_startUrl, m_editRecord, m_testSecureLinks, ok,        cancel};
    // Each step links one neighbouring pair, so the loop starts at 1. The array is needed because
    // creation order differs: m_testSecureLinks was made before m_clearPassword but stands below
    // the radio buttons.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void Setup::setupConnections() {
    // The double-click action works on the option in memory and so takes effect at once.
    connect(m_startUrl, &QRadioButton::toggled, this, [this](bool on) {
        // Changing the choice toggles both buttons, one off and one on; only the one switched on
        // writes its value.
        if (on) {
            m_context.options().doubleClickAction = store::Options::StartUrl;
        }
    });
    connect(m_editRecord, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_context.options().doubleClickAction = store::Options::EditRecord;
        }
    });
    // Disabling keeps what was typed, so unticking the box makes the text usable again; accept()
    // ignores it while the box is ticked.
    connect(m_clearPassword, &QCheckBox::toggled, m_password, &QLineEdit::setDisabled);
    connect(m_clearPassword, &QCheckBox::toggled, m_retyped, &QLineEdit::setDisabled);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { m_context.help().showPage(u"options"_s); });
}

// The password is held as a hash and cannot be shown, so both fields start empty and a placeholder
// tells that one exists. Empty fields therefore mean no change in accept(), and removing the
// password needs its own box, enabled only when there is one to remove.
void Setup::optionsToScreen() {
    const auto& options = m_context.options();
    m_noTray->setChecked(options.noTray != 0);
    m_secure->setChecked(options.secure != 0);
    m_testSecureLinks->setChecked(options.testSecureLinks != 0);
    const bool hasPassword = !options.password.empty();
    m_password->clear();
    m_retyped->clear();
    m_password->setPlaceholderText(hasPassword ? u"(unchanged)"_s : QString());
    m_clearPassword->setEnabled(hasPassword);
    (options.doubleClickAction == store::Options::EditRecord ? m_editRecord : m_startUrl)->setChecked(true);
}

// Trailing blanks do not count in a password, so not in the comparison either.
bool Setup::passwordsAgree() {
    // A ticked clear box makes the fields irrelevant. Two empty fields agree as well, which lets
    // the other options be saved without touching the password.
    if (m_clearPassword->isChecked() ||
        shell::trimRight(toStd(m_password->text())) == shell::trimRight(toStd(m_retyped->text()))) {
        return true;
    }
    m_context.errors().show({.caption = "Options",
                             .text = "The two passwords are not the same. Type the new password again in "
                                     "both fields.",
                             .icon = shell::MessageIcon::Exclamation});
    m_password->clear();
    m_retyped->clear();
    m_password->setFocus();
    return false;
}

// Copies the screen into the shared options, then saves. The password check comes first because a
// return after the copying would leave a partial change in memory.
void Setup::accept() {
    if (!passwordsAgree()) {
        return;
    }
    auto& options = m_context.options();
    options.noTray = m_noTray->isChecked() ? 1 : 0;
    options.secure = m_secure->isChecked() ? 1 : 0;
    options.testSecureLinks = m_testSecureLinks->isChecked() ? 1 : 0;
    options.doubleClickAction =
        m_editRecord->isChecked() ? store::Options::EditRecord : store::Options::StartUrl;
    // A copy made before the password is handled, because the password written to the store can
    // differ from the one in memory. The other options are the same in both.
    auto saved = options;
    if (m_clearPassword->isChecked()) {
        options.password.clear();
        saved.password.clear();
        // Drops a password typed in an earlier visit to this window that was still waiting for the
        // program to close.
        m_context.newStartupPassword().reset();
    } else if (const auto typed = toStd(m_password->text()); !shell::trimRight(typed).empty()) {
        // The options receive only the hash; the typed text goes to the context for the key change
        // at closing. A field holding nothing but blanks counts as empty and does not get here.
        if (auto hash = shell::hashPassword(typed)) {
            options.password = std::move(*hash);
            // The file is put under the new password when the program closes. While it is under
            // the old one, the old one stays stored: the file must open with the stored password.
            m_context.newStartupPassword() = typed;
            saved.password = m_context.store().unlockedByPassword() ? m_before.password : options.password;
        } else {
            // options.password is untouched here, so the other settings are still saved and the
            // window closes as usual.
            m_context.errors().show({.caption = "Error!",
                                     .text = "The password could not be stored; the previous one stays.",
                                     .icon = shell::MessageIcon::Exclamation});
        }
    }
    // Pressing OK with both unchanged asks for nothing. The flag is only raised here, not lowered,
    // so a later visit without changes leaves an earlier request standing.
    if (options.secure != m_before.secure || options.password != m_before.password) {
        m_context.dataKeyChangeAsked() = true;
    }
    store::saveOptions(m_session, m_context.winIni(), saved);
    QDialog::accept();
}

void Setup::reject() {
    // Undoes a double-click choice already made in memory. The other controls need nothing undone,
    // as only accept() copies them.
    m_context.options() = store::loadOptions(m_session, m_context.winIni(), m_before);
    QDialog::reject();
}

} // namespace qv::gui
