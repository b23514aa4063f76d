#include "gui/shell/ProcedureWindow.h"

#include "gui/shell/HelpViewer.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/TabHighlighting.h"
#include "gui/shell/WindowPlacement.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QShortcut>

namespace qv::gui {

ProcedureWindow::ProcedureWindow(ProgramContext& context, std::string procedure, shell::Request request,
                                 QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_procedure(std::move(procedure))
    , m_request(request)
    , m_session(std::make_unique<store::Session>(context.store())) {}

ProcedureWindow::~ProcedureWindow() {
    if (m_running) {
        release();
    }
    m_tables.clear();
}

void ProcedureWindow::useTable(store::TableBase& table) {
    m_tables.push_back(std::make_unique<store::TableUse>(table));
}

void ProcedureWindow::setResponse(shell::Response response, std::int64_t recordId) {
    m_response = response;
    m_recordId = recordId;
}

void ProcedureWindow::setCaller(QWidget* caller) {
    m_caller = caller;
    if (auto* window = qobject_cast<ProcedureWindow*>(caller)) {
        window->m_called.emplace_back(this);
    }
}

QWidget* ProcedureWindow::frameWindow() const {
    return m_frame.isNull() ? const_cast<ProcedureWindow*>(this) : m_frame.data();
}

bool ProcedureWindow::start() {
    if (m_running) {
        return true;
    }
    m_token = m_context.procedureNames().enter(m_procedure);
    m_frame = m_context.host().adopt(this, m_hostFlags);
    trackActivation();
    if (m_frame == this) {
        auto* help = new QShortcut(QKeySequence::HelpContents, this);
        connect(help, &QShortcut::activated, this, [this] { m_context.help().showPage(m_helpPage); });
    }
    if (m_caller) {
        m_caller->setEnabled(false);
    }
    const bool maximized =
        m_remembersPosition && restorePlacement(m_context.positions(), m_procedure, m_frame, m_resizable);
    if (maximized) {
        m_frame->showMaximized();
    } else {
        m_frame->show();
    }
    setUpTabHighlighting(this);
    m_running = true;
    opened();
    return true;
}

void ProcedureWindow::trackActivation() {
    m_frame->installEventFilter(this);
    if (auto* child = qobject_cast<QMdiSubWindow*>(m_frame.data())) {
        connect(child, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    if (m_running && now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive)) {
                        m_context.procedureNames().activate(m_token);
                    }
                });
    }
}

bool ProcedureWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_frame && m_frame != this) {
        if (event->type() == QEvent::Close) {
            m_frameClosing = true;
        }
    }
    if (watched == m_frame && event->type() == QEvent::WindowActivate && m_running) {
        m_context.procedureNames().activate(m_token);
    }
    return QWidget::eventFilter(watched, event);
}

void ProcedureWindow::closeWindow() {
    frameWindow()->close();
}

bool ProcedureWindow::bringCalledForward() {
    for (const auto& called : m_called) {
        if (called && called->isRunning()) {
            qv::gui::activateWindow(called->frameWindow());
            return true;
        }
    }
    m_called.clear();
    return false;
}

void ProcedureWindow::closeEvent(QCloseEvent* event) {
    if (!m_running) {
        event->accept();
        return;
    }
    if (bringCalledForward() || !canClose()) {
        m_frameClosing = false;
        event->ignore();
        return;
    }
    finish();
    event->accept();
    // Closing the content alone would leave an empty child window behind.
    if (m_frame != this && !m_frameClosing && m_frame) {
        m_frame->close();
    }
}

void ProcedureWindow::finish() {
    closing();
    if (m_remembersPosition) {
        (void)savePlacement(m_context.positions(), m_procedure, frameWindow(), m_resizable);
    }
    release();
    Q_EMIT ended(m_response, m_recordId);
    if (m_continuation) {
        auto continuation = std::move(m_continuation);
        m_continuation = nullptr;
        continuation(m_response, m_recordId);
    }
}

// Everything of the end that does not need the window on screen.
void ProcedureWindow::release() {
    m_running = false;
    m_tables.clear();
    if (m_caller) {
        m_caller->setEnabled(true);
    }
    m_context.runningWindows().remove(m_procedure, frameWindow());
    m_context.procedureNames().leave(m_token);
}

} // namespace qv::gui
