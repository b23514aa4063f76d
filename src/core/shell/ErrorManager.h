#pragma once

#include "shell/MessageBox.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv::shell {

// Error levels of the message table; raise() returns the level that the user's answer gives.
enum class Level : int { Benign = 0, User = 1, Program = 2, Fatal = 3, Cancel = 4, Notify = 5 };

// Numbers of the framework's messages.
namespace msg {
inline constexpr int RecordRetrievalError = 1;
inline constexpr int AccessDenied = 2;
inline constexpr int RecordAdded = 3;
inline constexpr int RecordInsertError = 4;
inline constexpr int AddNewRecord = 5;
inline constexpr int RecordChangedElsewhere = 6;
inline constexpr int RecordChangedElsewhereShown = 7;
inline constexpr int ConfirmCancel = 8;
inline constexpr int ConfirmDelete = 9;
inline constexpr int FileCreationError = 10;
inline constexpr int RecordNotDeleted = 11;
inline constexpr int DeleteNotAllowed = 12;
inline constexpr int DuplicateKey = 13;
inline constexpr int FieldNotInFile = 14;
inline constexpr int FieldNotInList = 15;
inline constexpr int RangeBetween = 16;
inline constexpr int RangeLower = 17;
inline constexpr int RangeHigher = 18;
inline constexpr int FileLoadError = 19;
inline constexpr int InsertNotAllowed = 20;
inline constexpr int TransactionCancelled = 21;
inline constexpr int NoRecords = 22;
inline constexpr int FileAccessError = 23;
inline constexpr int ProcedureNotDefined = 24;
inline constexpr int RecordNotUpdated = 25;
inline constexpr int KeyNotBuilt = 26;
inline constexpr int InvalidKey = 27;
inline constexpr int RecordHeldElsewhere = 28;
inline constexpr int ReferencedOnDelete = 30;
inline constexpr int ReferencedOnUpdate = 31;
inline constexpr int AutoIncrementError = 32;
inline constexpr int RecordDeleteError = 33;
inline constexpr int RecordUpdateError = 34;
inline constexpr int SaveRecord = 35;
inline constexpr int BeginningOfFile = 36;
inline constexpr int EndOfFile = 37;
inline constexpr int UpdateNotAllowed = 38;
inline constexpr int FileUsageError = 39;
inline constexpr int UnsupportedQueryColumn = 41;
} // namespace msg

struct MessageDefinition {
    int number;
    Level level;
    const char* title;
    const char* text;
};

// The framework's message table, in number order.
const std::vector<MessageDefinition>& messageTable();
const MessageDefinition* findMessage(int number);

// What the placeholders of one message stand for. The caller (a table object or a window) fills it.
struct MessageArgs {
    std::string file{};          // %File: the table's name for messages
    std::string field{};         // %Field
    std::string message{};       // %Message: the message argument
    std::string errorText{};     // %Error; %ErrorText is errorText + " (" + errorCode + ")"
    int errorCode = 0;           // %ErrorCode
    std::string fileErrorText{}; // %FileError: the store's own text (used for code 90)
    int fileErrorCode = 0;       // %FileErrorCode
};

// Replaces every placeholder of `text` with its value from `args`; `procedure` stands for %Procedure.
std::string expandPlaceholders(const std::string& text, const MessageArgs& args,
                               const std::string& procedure);

// The box that the message table shows for message `number` (without showing it). Fatal and program
// levels get "  Press OK to end this application" appended.
MessageBoxRequest messageBoxFor(const MessageDefinition& definition, const MessageArgs& args,
                                const std::string& procedure);

// The process-wide error manager: the message table, the procedure-name stack and the message
// presentation by level. Thread-safe.
class ErrorManager final {
public:
    // `terminate` ends the process after a fatal message; the default calls std::exit(3).
    // Tests pass a function that records the call instead (raise() then returns Level::Fatal).
    using TerminateFunction = std::function<void(const MessageBoxRequest& shown)>;

    explicit ErrorManager(MessagePresenter& presenter, TerminateFunction terminate = {});

    // Shows message `number` as its level demands and returns the level of the user's answer:
    // 0 for benign, 0 (Yes) or 4 (No) for questions, 5 for notify; fatal levels end the process.
    Level raise(int number, const MessageArgs& args = {});

    // A plain message box that is not in the table (the Parts' own "Error!" boxes and the like).
    MessageAnswer show(const MessageBoxRequest& request);

    // Ends the program after a message the caller has shown, with `exitText` as its last word (on
    // standard error); the terminate function decides how.
    void endProgram(const std::string& exitText);

    void pushProcedure(std::string name);
    void popProcedure();
    std::string currentProcedure() const;

    MessagePresenter& presenter() { return m_presenter; }

private:
    MessagePresenter& m_presenter;
    TerminateFunction m_terminate;
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::thread::id, std::string>> m_procedures;
};

// Keeps a procedure name on the stack for the lifetime of a scope.
class ProcedureScope final {
public:
    ProcedureScope(ErrorManager& errors, std::string name)
        : m_errors(errors) {
        m_errors.pushProcedure(std::move(name));
    }
    ~ProcedureScope() { m_errors.popProcedure(); }
    ProcedureScope(const ProcedureScope&) = delete;
    ProcedureScope& operator=(const ProcedureScope&) = delete;

private:
    ErrorManager& m_errors;
};

} // namespace qv::shell
