#pragma once

#include "gui/shell/ProcedureNames.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;

namespace qv::gui {

class ProgramContext;

// The "Security Check" window: asks for the start-up password.
class GetPassword final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* cancelledText = "**Cancelled**";
    static constexpr int entryWidth = 50;

    explicit GetPassword(ProgramContext& context, QWidget* parent = nullptr);
    ~GetPassword() override;

    // What the user entered, or "**Cancelled**" after Cancel.
    const std::string& entry() const { return m_entry; }

    // Runs the window and returns its entry.
    static std::string ask(ProgramContext& context);

    void done(int result) override;

private:
    ProgramContext& m_context;
    ProcedureEntry m_procedure;
    QLineEdit* m_password = nullptr;
    std::string m_entry;
};

// Asks for the password what `prompt` returns, when the options demand one; true when the program
// may start. No window shows when the check is off or no password is set. `entered`, when given,
// receives what was entered.
using PasswordPrompt = std::function<std::string(ProgramContext&)>;
bool startupPasswordAccepted(ProgramContext& context, const PasswordPrompt& prompt,
                             std::optional<std::string>* entered = nullptr);

} // namespace qv::gui
