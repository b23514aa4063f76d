#include "gui/shell/ProcedureWindow.h"

#include "gui/shell/HelpViewer.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/RunningWindows.h"
#include "gui/shell/TabHighlighting.h"
#include "gui/shell/WindowPlacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace qv::gui {

ProcedureWindow::ProcedureWindow(ProgramContext& context, std::string procedure, shell::Request request,
                                 QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_procedure(std::move(procedure))
    , m_request(request)
    , m_session(std::make_unique<store::Session>(context.store())) {}

ProcedureWindow::~ProcedureWindow() {
    // A window destroyed while running still frees its caller and its name, but saves no place,
    // emits no ended() and calls no continuation.
    if (m_running) {
        release();
    }
    // Tables may have been marked on a window that never ran, for which release() is not called.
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
    // A calling procedure window also keeps a guarded pointer to this one, which is what holds it
    // open and behind. Any other widget is merely disabled.
    if (auto* window = qobject_cast<ProcedureWindow*>(caller)) {
        window->m_called.emplace_back(this);
    }
}

// Before the host has adopted the content, and after the frame is gone, the content itself stands
// in for the frame.
QWidget* ProcedureWindow::frameWindow() const {
    return m_frame.isNull() ? const_cast<ProcedureWindow*>(this) : m_frame.data();
}

bool ProcedureWindow::start() {
    if (m_running) {
        return true;
    }
    m_token = m_context.procedureNames().enter(m_procedure);
    // The size the window gave itself, which a frame's area would replace by its size hint.
    const QSize requested = testAttribute(Qt::WA_Resized) ? size() : QSize();
    m_frame = m_context.host().adopt(this, m_hostFlags);
    trackActivation();
    if (m_frame == this) {
        auto* help = new QShortcut(QKeySequence::HelpContents, this);
        // The page is read when the key is pressed, so a later setHelpPage() takes effect.
        connect(help, &QShortcut::activated, this, [this] { m_context.help().showPage(m_helpPage); });
    }
    if (m_caller) {
        m_caller->setEnabled(false);
    }
    growToContent(m_frame, requested);
    // The remembered place comes after growToContent(), so it has the last word on the geometry.
    // Windows that do not remember their place skip the restore and are shown normally.
    const bool maximized =
        m_remembersPosition && restorePlacement(m_context.positions(), m_procedure, m_frame, m_resizable);
    // A child window placed by the frame's area, or at a place remembered in a larger frame, must
    // still be reachable.
    if (qobject_cast<QMdiSubWindow*>(m_frame.data()) != nullptr) {
        keepInside(m_frame);
    }
    if (maximized) {
        m_frame->showMaximized();
    } else {
        m_frame->show();
    }
    setUpTabHighlighting(this);
    // Set after the window is shown, so activations caused by showing it are ignored; its name is
    // already on top from enter(). opened() then finds a running window.
    m_running = true;
    opened();
    return true;
}

// Activation arrives in two ways: a child window of the frame reports it as a change of state,
// while a window standing alone gets an event that eventFilter() sees.
void ProcedureWindow::trackActivation() {
    m_frame->installEventFilter(this);
    if (auto* child = qobject_cast<QMdiSubWindow*>(m_frame.data())) {
        connect(child, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    // The old state is compared too, so that other state changes of an already
                    // active window do not count as activation.
                    if (m_running && now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive)) {
                        activated();
                    }
                });
    }
}

// A caller stays behind the window it waits for: activating it brings that window forward instead.
void ProcedureWindow::activated() {
    const bool waiting = std::any_of(m_called.begin(), m_called.end(),
                                     [](const auto& called) { return called && called->isRunning(); });
    if (!waiting) {
        m_context.procedureNames().activate(m_token);
        return;
    }
    // Put off to the event loop so that the current activation finishes first. The running state
    // is asked again because the window may have ended by then.
    QTimer::singleShot(0, this, [guard = QPointer<ProcedureWindow>(this)] {
        if (guard && guard->m_running) {
            guard->bringCalledForward();
        }
    });
}

bool ProcedureWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_frame && m_frame != this) {
        if (event->type() == QEvent::Close) {
            // Notes that the close began at the frame, so closeEvent() does not close the frame a
            // second time.
            m_frameClosing = true;
        }
    }
    if (watched == m_frame && m_frame == this && event->type() == QEvent::WindowActivate && m_running) {
        activated();
    }
    return QWidget::eventFilter(watched, event);
}

void ProcedureWindow::setStatusText(const QString& text) {
    if (text != m_statusText) {
        m_statusText = text;
        Q_EMIT statusTextChanged(m_statusText);
    }
}

void ProcedureWindow::setEscapeButton(QAbstractButton* button) {
    m_escape = button;
}

QAbstractButton* ProcedureWindow::escapeButton() const {
    return m_escape;
}

QPushButton* ProcedureWindow::defaultButton() const {
    const auto buttons = findChildren<QPushButton*>();
    const auto found = std::find_if(buttons.begin(), buttons.end(), [this](const QPushButton* button) {
        // The search also finds buttons in child dialogs; comparing the top-level windows leaves
        // those out.
        return button->isDefault() && button->isVisible() && button->isEnabled() &&
               button->window() == window();
    });
    return found == buttons.end() ? nullptr : *found;
}

// The keys that a dialog has built in: every window here is a dialog to its user, also inside the
// frame. The keys reach this window only when the control that has the focus did not use them.
void ProcedureWindow::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the number pad carries the keypad modifier, which must not make it differ
    // from Return.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    QAbstractButton* pressed = nullptr;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        pressed = focused != nullptr ? focused : defaultButton();
    } else if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && m_escape &&
               m_escape->isVisible()) {
        pressed = m_escape;
    }
    // A disabled button does not use up the key; it goes on to the base class.
    if (pressed != nullptr && pressed->isEnabled()) {
        pressed->click();
        return;
    }
    QWidget::keyPressEvent(event);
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
    const bool wasActive = isActiveWindowOfItsHost();
    finish();
    event->accept();
    // Closing the content alone would leave an empty child window behind.
    if (m_frame != this && !m_frameClosing && m_frame) {
        m_frame->close();
    }
    if (wasActive) {
        activateCaller();
    }
}

bool ProcedureWindow::isActiveWindowOfItsHost() const {
    if (auto* child = qobject_cast<QMdiSubWindow*>(m_frame.data()); child != nullptr && child->mdiArea()) {
        return child->mdiArea()->activeSubWindow() == child;
    }
    return isActiveWindow();
}

// The window that called this one comes forward again when this one ends in front; the frame's area
// would bring the first window it holds.
void ProcedureWindow::activateCaller() {
    if (!m_caller || !m_caller->isVisible()) {
        return;
    }
    QWidget* window = m_caller->window();
    if (auto* caller = qobject_cast<ProcedureWindow*>(m_caller.data())) {
        window = caller->frameWindow();
    } else {
        for (auto* ancestor = m_caller->parentWidget(); ancestor != nullptr;
             ancestor = ancestor->parentWidget()) {
            if (qobject_cast<QMdiSubWindow*>(ancestor) != nullptr) {
                window = ancestor;
                break;
            }
        }
    }
    qv::gui::activateWindow(window);
}

// The order matters: closing() still has the tables, and the place is saved while the window still
// counts as running. release() comes before the signal and the continuation, so both find the
// caller enabled and the name gone.
void ProcedureWindow::finish() {
    closing();
    if (m_remembersPosition) {
        (void)savePlacement(m_context.positions(), m_procedure, frameWindow(), m_resizable);
    }
    release();
    Q_EMIT ended(m_response, m_recordId);
    if (m_continuation) {
        // Taken out of the member before the call, so a nested call cannot run it twice.
        auto continuation = std::move(m_continuation);
        m_continuation = nullptr;
        continuation(m_response, m_recordId);
    }
}

// Everything of the end that does not need the window on screen.
void ProcedureWindow::release() {
    // Cleared first, so that a caller activated from here on no longer sees this window as one it
    // waits for.
    m_running = false;
    m_tables.clear();
    if (m_caller) {
        m_caller->setEnabled(true);
    }
    m_context.runningWindows().remove(m_procedure, frameWindow());
    m_context.procedureNames().leave(m_token);
}

} // namespace qv::gui
