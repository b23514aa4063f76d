/*
 * Asks for the start-up password in a modal dialog and decides whether the program may start.
 * startupPasswordAccepted looks at the options first and calls its prompt only when a password is
 * needed; ask has the signature of such a prompt. The dialog's answer travels through m_entry,
 * which done fills before the dialog ends.
 */
#include "gui/shell/GetPassword.h"

#include "gui/shell/HelpViewer.h"
#include "gui/shell/Icons.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/WindowPlacement.h"
#include "shell/Text.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr const char* procedureName = "GetPassword";

} // namespace

GetPassword::GetPassword(ProgramContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_procedure(context.procedureNames(), procedureName)
    , m_password(new QLineEdit(this)) {
    setWindowTitle(u"Security Check"_s);
    setWindowIcon(icons::bell());
    setModal(true);
    m_password->setObjectName(u"password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(entryWidth);
    m_password->setMinimumWidth(fontMetrics().averageCharWidth() * 30);
    auto* prompt = new QLabel(u"Confirm Password:"_s, this);
    prompt->setBuddy(m_password);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(u"&OK"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"okButton"_s);
    ok->setDefault(true);
    auto* cancel = buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"cancelButton"_s);
    auto* form = new QFormLayout;
    form->addRow(prompt, m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog keeps to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { m_context.help().showPage(u"options"_s); });
    restorePlacement(context.positions(), procedureName, this, false);
}

GetPassword::~GetPassword() = default;

// QDialog's accept and reject both end here, so OK, Cancel, Escape and the close box all leave an
// entry. Anything but Accepted gives cancelledText, whatever had been typed.
void GetPassword::done(int result) {
    m_entry = result == QDialog::Accepted ? toStd(m_password->text()) : std::string(cancelledText);
    (void)savePlacement(m_context.positions(), procedureName, this, false);
    QDialog::done(result);
}

std::string GetPassword::ask(ProgramContext& context) {
    GetPassword window(context);
    // exec returns only after done has run, so the entry is set by then; it is returned by value
    // because the window goes with this scope.
    window.exec();
    return window.entry();
}

bool startupPasswordAccepted(ProgramContext& context, const PasswordPrompt& prompt,
                             std::optional<std::string>* entered) {
    const auto& options = context.options();
    // A password of nothing but trailing blanks trims to empty and counts as none. On this path
    // the prompt is not called and entered keeps its old value.
    if (options.secure == 0 || shell::trimRight(options.password).empty()) {
        return true;
    }
    const auto given = prompt(context);
    if (entered != nullptr) {
        *entered = given;
    }
    return store::passwordAccepted(options, given);
}

} // namespace qv::gui
