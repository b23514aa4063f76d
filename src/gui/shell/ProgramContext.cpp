#include "gui/shell/ProgramContext.h"

#include "gui/shell/HelpViewer.h"
#include "gui/shell/QtMessagePresenter.h"
#include "locations/Launcher.h"
#include "platform/DesktopWindowSource.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QtConcurrent/QtConcurrentRun>

namespace qv::gui {
namespace {

// Shows a worker's message on the GUI thread without waiting for the answer: the default answer.
class PostingPresenter final : public shell::MessagePresenter {
public:
    // The request is captured by copy because the queued call can run after the caller's reference
    // is gone. The launching thread goes on with the default answer, whatever the user clicks
    // later.
    shell::MessageAnswer show(const shell::MessageBoxRequest& request) override {
        if (auto* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application, [request] { QtMessagePresenter().show(request); }, Qt::QueuedConnection);
        }
        return request.defaultAnswer;
    }
};

} // namespace

// The settings load from the member m_quorvaIni, as the parameter has been moved from by then;
// this needs m_quorvaIni declared before m_settings.
ProgramContext::ProgramContext(shell::ErrorManager& errors, shell::PositionStore& positions,
                               store::Store& store, const shell::Clock& clock, shell::IniFile quorvaIni,
                               shell::IniFile winIni)
    : m_errors(errors)
    , m_positions(positions)
    , m_store(store)
    , m_clock(clock)
    , m_quorvaIni(std::move(quorvaIni))
    , m_winIni(std::move(winIni))
    , m_settings(shell::ProgramSettings::load(m_quorvaIni))
    , m_procedureNames(errors) {}

ProgramContext::~ProgramContext() = default;

void ProgramContext::openProcedure(std::string_view name) {
    if (const auto* opener = m_procedures.find(name)) {
        (*opener)(*this);
        return;
    }
    m_errors.raise(shell::msg::ProcedureNotDefined, {.message = std::string(name)});
}

HelpViewer& ProgramContext::help() {
    if (!m_help) {
        m_help = std::make_unique<HelpViewer>();
    }
    return *m_help;
}

QPrinter& ProgramContext::printer() {
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return *m_printer;
}

void ProgramContext::launch(const std::string& target) {
    // Static because the started task can outlast this call and the launcher in it still reports
    // through the presenter.
    static PostingPresenter presenter;
    (void)QtConcurrent::run(
        [launcher = locations::Launcher(presenter), target] { (void)launcher.launch(target, {}); });
}

std::unique_ptr<platform::WindowTextSource> ProgramContext::windowSource() {
    if (m_windowSources) {
        return m_windowSources();
    }
    return std::make_unique<platform::DesktopWindowSource>();
}

} // namespace qv::gui
