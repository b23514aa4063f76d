/*
 * Shows numbered messages and tells the caller how to go on. raise looks the number up in a fixed
 * table, fills the placeholders with the caller's values, hands the finished box to the presenter
 * and turns the answer into a level. The level of a message decides its buttons and whether the
 * program ends afterwards through the terminate function. Alongside, the manager keeps the names
 * of the running procedures, tagged by thread and guarded by a mutex, and the newest one of the
 * raising thread fills %Procedure.
 */
#include "shell/ErrorManager.h"

#include <cstdio>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace qv::shell {
namespace {

// Begins with blanks because messageBoxFor appends it directly to the message text.
constexpr const char* endApplication = "  Press OK to end this application";

// The numbers have gaps, 29 and 40 for example, so a row is found by its number and not by its
// position. The table is constant, so pointers to its rows stay valid while the program runs.
const std::vector<MessageDefinition> table = {
    {1, Level::Notify, "Record Retrieval Error",
     "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to previous window."},
    {2, Level::Notify, "Access Denied", "Could not get write access to %File so trying read-only."},
    {3, Level::User, "Record Added",
     "This record has been added to the file. Do you want to add another record?"},
    {4, Level::Notify, "Record Insert Error",
     "An error was experienced during the creation of a record. Error: %ErrorText."},
    {5, Level::Notify, "Add New Record?", "Record match not found, do you wish to add a new one?"},
    {6, Level::Notify, "Record Was Not Updated", "This record was changed by another station."},
    {7, Level::Notify, "Record Was Not Updated",
     "This record was changed by another station. Those changes will now be displayed. Use the Ditto Button "
     "or Ctrl+' to recall your changes."},
    {8, Level::User, "Changes will be lost!", "Are you sure you want to cancel?"},
    {9, Level::User, "Confirm Delete", "Are you sure you want to delete the highlighted record?"},
    {10, Level::Fatal, "File Creation Error", "Error: (%ErrorText) creating %File."},
    {11, Level::Notify, "Record was not deleted",
     "An error (%ErrorText) was experienced when deleting a record from the %File file."},
    {12, Level::Notify, "Invalid Request", "This form cannot be used to delete a record"},
    {13, Level::Notify, "Duplicate Key Error",
     "Adding this record creates a duplicate entry for the key: %Message"},
    {14, Level::Notify, "Field contents error", "The value of %Field must be found in the %Message file."},
    {15, Level::Notify, "Value Error", "The value of %Field must be in the list : %Message."},
    {16, Level::Notify, "Range Error", "The value of %Field must be between %Message."},
    {17, Level::Notify, "Range Error", "The value of %Field must be lower than %Message."},
    {18, Level::Notify, "Range Error", "The value of %Field must be higher than %Message."},
    {19, Level::Notify, "File Load Error", "%File File Load Error.  Error: %ErrorText."},
    {20, Level::Notify, "Invalid Request", "This form cannot be used to insert a record"},
    {21, Level::Notify, "Transaction cancelled",
     "Error: (%ErrorText) attempting to frame the transaction on %File."},
    {22, Level::Notify, "No Records", "There are no records available to process."},
    {23, Level::Fatal, "File Access Error", "File (%File) could not be opened.  Error: %ErrorText."},
    {24, Level::Notify, "Procedure not defined", "The Procedure %Message has not been defined."},
    {25, Level::Notify, "Record was not updated",
     "An error (%ErrorText) was experienced when making changes to the %File file."},
    {26, Level::Fatal, "Key was not built", "Error: (%ErrorText) repairing key for %File."},
    {27, Level::Notify, "Invalid Key", "%File key file is invalid. Key must be rebuilt."},
    {28, Level::Notify, "Record not read",
     "A record held by another station was encountered reading from the %File file."},
    {30, Level::Notify, "Referential Integrity Delete Error",
     "This record is referenced from the file %File. This record cannot be deleted while these references "
     "exist."},
    {31, Level::Notify, "Referential Integrity Update Error",
     "This record is referenced from the file %File. Linking field(s) have been restricted from change and "
     "have been reset to original values."},
    {32, Level::User, "Auto Increment Error",
     "Attempts to automatically number this record have failed.  Error: %ErrorText. Try Again?"},
    {33, Level::User, "Record Delete Error",
     "An error was experienced deleting this record. Do you want to try to delete it again?"},
    {34, Level::User, "Record Update Error",
     "An error was experienced changing this record. Do you want to try to save again?"},
    {35, Level::User, "Save Record", "Do you want to save the changes to this record?"},
    {36, Level::User, "Beginning of File Error",
     "The beginning of the file was encountered. Do you want to start again from the end of the file?"},
    {37, Level::User, "End of File Error",
     "The end of the file was encountered. Do you want to start again from the beginning?"},
    {38, Level::Notify, "Invalid Request", "This form cannot be used to update a record"},
    {39, Level::Program, "File Usage Error", "Attempt to use file (%File) before it was opened"},
    {41, Level::Notify, "Unsupported QBE Column",
     "The saved QBE column, %Field is not supported. It will be dropped from the query."},
};

// The store reports its own failures with this code; its own text and code are shown then.
constexpr int storeErrorCode = 90;

std::string errorTextWithCode(const MessageArgs& args) {
    // With code 90, a fileErrorText of "Disk full" and a fileErrorCode of 5 give "Disk full (5)";
    // with other codes errorText and errorCode are used in the same form.
    if (args.errorCode == storeErrorCode) {
        return args.fileErrorText + " (" + std::to_string(args.fileErrorCode) + ")";
    }
    return args.errorText + " (" + std::to_string(args.errorCode) + ")";
}

// Stands in when the constructor gets no terminate function. The request goes unused, its text
// having been shown or printed by then. std::exit runs the destructors of static objects but not
// those of locals still on the stack.
void defaultTerminate(const MessageBoxRequest&) {
    std::exit(3);
}

} // namespace

const std::vector<MessageDefinition>& messageTable() {
    return table;
}

// Null for a number that the table does not hold, which raise treats as a fatal case of its own.
const MessageDefinition* findMessage(int number) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [number](const MessageDefinition& row) { return row.number == number; });
    return found == table.end() ? nullptr : &*found;
}

std::string expandPlaceholders(const std::string& text, const MessageArgs& args,
                               const std::string& procedure) {
    // Longer names first, so that %ErrorText is not taken for %Error and %FileError not for %File.
    // One pass over the text: a value that itself contains "%File" is not expanded again.
    const std::array<std::pair<std::string_view, std::string>, 9> placeholders = {{
        {"%FileErrorCode", std::to_string(args.fileErrorCode)},
        {"%FileError", args.fileErrorText},
        {"%File", args.file},
        {"%ErrorCode", std::to_string(args.errorCode)},
        {"%ErrorText", errorTextWithCode(args)},
        {"%Error", args.errorText},
        {"%Message", args.message},
        {"%Field", args.field},
        {"%Procedure", procedure},
    }};
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto percent = text.find('%', pos);
        if (percent == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, percent - pos);
        const std::string_view rest = std::string_view(text).substr(percent);
        // The first entry that fits wins, which is why the order of the array matters. Nothing
        // checks where a name ends in the text: "%Fields" becomes the field's value followed by an
        // "s".
        const auto match = std::find_if(placeholders.begin(), placeholders.end(),
                                        [rest](const auto& entry) { return rest.starts_with(entry.first); });
        // A percent sign that starts no known name is ordinary text. Only that one character is
        // passed over, so in "%%File" the first sign is kept and the name after it is still
        // replaced.
        if (match == placeholders.end()) {
            out.push_back('%');
            pos = percent + 1;
        } else {
            out += match->second;
            pos = percent + match->first.size();
        }
    }
    return out;
}

// Turns a table row into a box ready to show. The level picks the icon, buttons and default
// answer, and raise later interprets the answer by the same grouping of levels.
MessageBoxRequest messageBoxFor(const MessageDefinition& definition, const MessageArgs& args,
                                const std::string& procedure) {
    MessageBoxRequest request;
    request.caption = definition.title;
    request.text = expandPlaceholders(definition.text, args, procedure);
    switch (definition.level) {
    case Level::User:
    case Level::Cancel:
        request.icon = MessageIcon::Exclamation;
        request.buttons = MessageButtons::YesNo;
        request.defaultAnswer = MessageAnswer::Yes;
        break;
    case Level::Notify:
    case Level::Benign:
        request.icon = MessageIcon::Information;
        request.buttons = MessageButtons::Ok;
        request.defaultAnswer = MessageAnswer::Ok;
        break;
    // Takes in Fatal, Program and whatever level is not named above. The notice is added after the
    // placeholders are filled, and OK is the one button, as there is nothing left to choose.
    default:
        request.text += endApplication;
        request.icon = MessageIcon::Information;
        request.buttons = MessageButtons::Ok;
        request.defaultAnswer = MessageAnswer::Ok;
        break;
    }
    return request;
}

// Ends the program without a message number and without the presenter: the text goes to the error
// output, then to the terminate function as both caption and text. If that function returns, so
// does this method.
void ErrorManager::endProgram(const std::string& exitText) {
    std::fprintf(stderr, "%s\n", exitText.c_str());
    m_terminate({.caption = exitText, .text = exitText});
}

// An empty function is replaced by defaultTerminate, so m_terminate can be called without a test.
ErrorManager::ErrorManager(MessagePresenter& presenter, TerminateFunction terminate)
    : m_presenter(presenter)
    , m_terminate(terminate ? std::move(terminate) : TerminateFunction(defaultTerminate)) {}

// Benign means go on, Cancel that the user did not agree, Notify that the message was merely
// shown. Fatal reaches the caller only if the terminate function returns, as one passed to the
// constructor may, so callers still have to handle it.
Level ErrorManager::raise(int number, const MessageArgs& args) {
    const auto* definition = findMessage(number);
    if (definition == nullptr) {
        // A number outside the table is a fault of the program itself.
        const MessageDefinition unknown{number, Level::Program, "Error", "Message %Message is not defined."};
        MessageArgs unknownArgs;
        unknownArgs.message = std::to_string(number);
        const auto request = messageBoxFor(unknown, unknownArgs, currentProcedure());
        m_presenter.show(request);
        m_terminate(request);
        return Level::Fatal;
    }
    // Benign messages are passed over without a box, and the caller goes on as after a Yes.
    if (definition->level == Level::Benign) {
        return Level::Benign;
    }
    // currentProcedure returns a copy and has released the mutex by the time the box is shown, so
    // procedures can be pushed and popped while it is open.
    const auto request = messageBoxFor(*definition, args, currentProcedure());
    const auto answer = m_presenter.show(request);
    switch (definition->level) {
    case Level::User:
    case Level::Cancel:
        // Whatever is not a plain Yes counts as a refusal.
        return answer == MessageAnswer::Yes ? Level::Benign : Level::Cancel;
    case Level::Notify:
        return Level::Notify;
    default:
        m_terminate(request);
        return Level::Fatal;
    }
}

// For boxes that are not in the table: the request goes out as it is, and the answer comes back
// without being turned into a level.
MessageAnswer ErrorManager::show(const MessageBoxRequest& request) {
    return m_presenter.show(request);
}

// All threads share one list, so each name is stored with the id of its thread. A push needs a
// matching popProcedure on the same thread; otherwise the name stays and is reported for later
// messages.
void ErrorManager::pushProcedure(std::string name) {
    std::lock_guard lock(m_mutex);
    m_procedures.emplace_back(std::this_thread::get_id(), std::move(name));
}

void ErrorManager::popProcedure() {
    std::lock_guard lock(m_mutex);
    const auto self = std::this_thread::get_id();
    // Searches from the end, since other threads may have pushed in between. With "Open" from
    // thread A and then "Print" from thread B, a pop on A removes "Open" and leaves "Print".
    // Without an entry of this thread nothing happens.
    const auto last = std::find_if(m_procedures.rbegin(), m_procedures.rend(),
                                   [self](const auto& entry) { return entry.first == self; });
    if (last != m_procedures.rend()) {
        // erase needs a forward iterator, and base() of a reverse iterator points one element
        // further on; stepping ahead first makes it land on the entry found.
        m_procedures.erase(std::next(last).base());
    }
}

std::string ErrorManager::currentProcedure() const {
    std::lock_guard lock(m_mutex);
    const auto self = std::this_thread::get_id();
    const auto last = std::find_if(m_procedures.rbegin(), m_procedures.rend(),
                                   [self](const auto& entry) { return entry.first == self; });
    // The name is copied while the lock is held, as another thread may change the list right
    // after. A thread without entries gets an empty name, which leaves %Procedure blank.
    return last == m_procedures.rend() ? std::string{} : last->second;
}

} // namespace qv::shell
