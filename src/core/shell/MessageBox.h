#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::shell {

enum class MessageIcon { None, Information, Exclamation, Question, Stop };
enum class MessageButtons { Ok, YesNo, OkCancel, YesNoCancel, RetryCancel, YesNoIgnore };
enum class MessageAnswer { Ok, Yes, No, Cancel, Retry, Ignore };

// One message box as the core asks for it; the desktop program shows it, qv prints it, tests record it.
struct MessageBoxRequest {
    std::string caption;
    std::string text;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
    // Texts of their own for some of the buttons ("&Show Failed" on Yes); the others keep theirs.
    std::vector<std::pair<MessageAnswer, std::string>> labels;
    // What Escape and the close button answer when it is not the usual one (No, Cancel, Ignore):
    // for a question whose No goes on with something.
    std::optional<MessageAnswer> escapeAnswer{};
};

// Shows message boxes. Implementations must be callable from any thread; the desktop program
// marshals the call to the GUI thread and blocks the caller until the user answers.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual MessageAnswer show(const MessageBoxRequest& request) = 0;
};

} // namespace qv::shell
