#pragma once

#include "gui/shell/ProcedureNames.h"
#include "gui/shell/ProcedureRegistry.h"
#include "gui/shell/RefreshNotice.h"
#include "gui/shell/RunningWindows.h"
#include "gui/shell/WindowHost.h"
#include "shell/Clock.h"
#include "shell/ErrorManager.h"
#include "shell/IniFile.h"
#include "shell/PositionStore.h"
#include "shell/ProgramSettings.h"
#include "store/Configuration.h"
#include "store/Store.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QPrinter;
class QWidget;

namespace qv::platform {
class WindowTextSource;
} // namespace qv::platform

namespace qv::gui {

class HelpViewer;

// Values the frame sets for the whole run.
struct ProgramValues {
    std::string fileName = "bookmark.htm"; // names the import's line file and the older locations file
    std::string version = "2.0";
    std::uint8_t bodyFlag = 1; // the export's body flag: 1 - "BodyInFrame"
};

// What every window works with: the process-wide services of start-up and the shared lists.
class ProgramContext final {
public:
    ProgramContext(shell::ErrorManager& errors, shell::PositionStore& positions, store::Store& store,
                   const shell::Clock& clock, shell::IniFile quorvaIni, shell::IniFile winIni);
    ~ProgramContext();
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    shell::ErrorManager& errors() { return m_errors; }
    shell::PositionStore& positions() { return m_positions; }
    store::Store& store() { return m_store; }
    const shell::Clock& clock() const { return m_clock; }
    const shell::IniFile& quorvaIni() const { return m_quorvaIni; }
    const shell::IniFile& winIni() const { return m_winIni; }

    store::Options& options() { return m_options; }
    // Options changed the start-up password or whether it is asked for: when the program closes,
    // the data file is put under the key they ask for (see DataFileKey), with the new password
    // given, if one was.
    bool& dataKeyChangeAsked() { return m_dataKeyChangeAsked; }
    std::optional<std::string>& newStartupPassword() { return m_newStartupPassword; }
    shell::ProgramSettings& settings() { return m_settings; }
    ProgramValues& values() { return m_values; }

    ProcedureRegistry& procedures() { return m_procedures; }
    ProcedureNames& procedureNames() { return m_procedureNames; }
    RunningWindows& runningWindows() { return m_runningWindows; }
    RefreshNotice& refreshNotice() { return m_refreshNotice; }

    // Starts a registered procedure; an unknown name is reported with "Procedure not defined".
    void openProcedure(std::string_view name);

    WindowHost& host() { return m_host != nullptr ? *m_host : m_topLevelHost; }
    void setHost(WindowHost* host) { m_host = host; }

    // The application frame, once it is open; owner of the programs the launcher starts.
    QWidget* frame() const { return m_frame.data(); }
    void setFrame(QWidget* frame) { m_frame = frame; }

    HelpViewer& help();
    QPrinter& printer();
    // Opens `target` the way a double-click would. The desktop's opener may keep running for a
    // while (a browser that does not fork), so the launcher runs beside the windows and none of them
    // ever waits for a program it starts; its message, when the target cannot be started, comes on
    // the GUI thread.
    void launch(const std::string& target);

    // What the new-location wizard reads the desktop's windows with; tests give a source of their own.
    using WindowSourceFactory = std::function<std::unique_ptr<platform::WindowTextSource>()>;
    std::unique_ptr<platform::WindowTextSource> windowSource();
    void setWindowSourceFactory(WindowSourceFactory factory) { m_windowSources = std::move(factory); }

private:
    shell::ErrorManager& m_errors;
    shell::PositionStore& m_positions;
    store::Store& m_store;
    const shell::Clock& m_clock;
    shell::IniFile m_quorvaIni;
    shell::IniFile m_winIni;
    store::Options m_options;
    bool m_dataKeyChangeAsked = false;
    std::optional<std::string> m_newStartupPassword;
    shell::ProgramSettings m_settings;
    ProgramValues m_values;
    ProcedureRegistry m_procedures;
    ProcedureNames m_procedureNames;
    RunningWindows m_runningWindows;
    RefreshNotice m_refreshNotice;
    TopLevelHost m_topLevelHost;
    WindowHost* m_host = nullptr;
    QPointer<QWidget> m_frame;
    std::unique_ptr<HelpViewer> m_help;
    std::unique_ptr<QPrinter> m_printer;
    WindowSourceFactory m_windowSources;
};

} // namespace qv::gui
