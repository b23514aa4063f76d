#pragma once

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtMessagePresenter.h"
#include "shell/Clock.h"
#include "shell/Dates.h"
#include "shell/ErrorManager.h"
#include "shell/PositionStore.h"
#include "store/Records.h"
#include "store/Session.h"
#include "store/Store.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// Closes every top-level window and deletes those that delete themselves on close.
void closeTopLevelWindows();

// Answers the program's message boxes instead of a person and keeps what they said.
class MessageRecorder final {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void queueAnswer(shell::MessageAnswer answer) { m_recording.queueAnswer(answer); }
    std::vector<shell::MessageBoxRequest> shown() const { return m_recording.shown(); }
    std::vector<std::string> captions() const;
    void clear() { m_recording.clear(); }

private:
    RecordingPresenter m_recording;
};

// A program's services over a fresh temporary directory: the real message presenter answered by a
// recorder, an error manager whose fatal end is counted, the position store, the store and a clock
// pinned to Friday, 18 December 2026, 5:30 PM.
class GuiTestContext final {
public:
    GuiTestContext();
    ~GuiTestContext();

    gui::ProgramContext& context() { return *m_context; }
    MessageRecorder& messages() { return m_messages; }
    shell::ErrorManager& errors() { return m_errors; }
    shell::PositionStore& positions() { return *m_positions; }
    store::Store& store() { return *m_store; }
    shell::FixedClock& clock() { return m_clock; }
    const TestDirectory& directory() const { return m_directory; }
    int fatalCount() const { return m_fatalCount; }

private:
    TestDirectory m_directory;
    MessageRecorder m_messages;
    int m_fatalCount = 0;
    gui::QtMessagePresenter m_presenter;
    shell::ErrorManager m_errors;
    std::unique_ptr<shell::PositionStore> m_positions;
    std::unique_ptr<store::Store> m_store;
    shell::FixedClock m_clock;
    std::unique_ptr<gui::ProgramContext> m_context;
};

// Adds the categories, then `count` locations "https://site<N>.example/" with descriptions
// "Site <N>" (zero-padded to four digits), ratings N mod 10 and the category "Cat<N mod 3>".
void addLocations(store::Session& session, int count);
store::LocationsRecord addLocation(store::Session& session, const std::string& location,
                                   const std::string& description, const std::string& category,
                                   int rating = 0);
void addCategory(store::Session& session, const std::string& category);
// Files used before, one day apart in the month before `today`: "import<N>.htm" and "export<N>.htm"
// in turns, as the import and export windows record them.
void addFileHistory(store::Session& session, int today, int imports, int exports);

} // namespace qv::test
