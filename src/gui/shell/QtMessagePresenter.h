#pragma once

#include "shell/MessageBox.h"

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace qv::gui {

// Shows the core's message boxes as QMessageBox. Callable from any thread: a worker's call is
// carried over to the GUI thread and waits there for the user's answer.
class QtMessagePresenter final : public shell::MessagePresenter {
public:
    shell::MessageAnswer show(const shell::MessageBoxRequest& request) override;

    // Tests answer boxes through a responder instead of a person; while one is set no box is shown.
    using Responder = std::function<shell::MessageAnswer(const shell::MessageBoxRequest&)>;
    static void setResponder(Responder responder);

    // When nobody can answer (the desktop session is ending) boxes are not shown: each is written to
    // standard error and takes its default answer.
    static void setUnattended(bool unattended);
    static bool isUnattended();

private:
    static shell::MessageAnswer showOnGuiThread(const shell::MessageBoxRequest& request);
};

// The box for a request, with its caption, icon, buttons and default button, ready to be run.
std::unique_ptr<QMessageBox> createMessageBox(const shell::MessageBoxRequest& request, QWidget* parent);

// The answer that a clicked standard button of such a box stands for.
shell::MessageAnswer answerForButton(int standardButton);

} // namespace qv::gui
