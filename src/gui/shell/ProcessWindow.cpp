#include "gui/shell/ProcessWindow.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// The worker just updates the control, and this interval sets how often the widgets catch up.
constexpr int redrawMilliseconds = 100;

} // namespace

int ProcessControl::percent() const {
    const auto total = m_total.load();
    if (total <= 0) {
        return 0;
    }
    // Work may advance further than its total: 7 of 5 would be 140 and is held at 100. A total of
    // 0 was answered above, before the division.
    return static_cast<int>(std::clamp<std::int64_t>(m_done.load() * 100 / total, 0, 100));
}

ProcessWindow::ProcessWindow(ProgramContext& context, std::string procedure, const QString& title,
                             QWidget* parent)
    : ProcedureWindow(context, std::move(procedure), shell::Request::None, parent)
    , m_progress(new QProgressBar(this))
    , m_userText(new QLabel(this))
    , m_percent(new QLabel(u"0% Completed"_s, this))
    , m_cancel(new QPushButton(u"Cancel"_s, this))
    , m_timer(new QTimer(this)) {
    setWindowTitle(title);
    setResizable(false);
    m_progress->setObjectName(u"progress"_s);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_userText->setObjectName(u"userText"_s);
    m_percent->setObjectName(u"percent"_s);
    m_percent->setAlignment(Qt::AlignCenter);
    m_cancel->setObjectName(u"cancelButton"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_progress);
    layout->addWidget(m_userText);
    layout->addWidget(m_percent);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(fontMetrics().averageCharWidth() * 45);
    m_timer->setInterval(redrawMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &ProcessWindow::updateProgress);
    connect(m_cancel, &QPushButton::clicked, this, &ProcessWindow::cancel);
    // The shortcut works only while the focus is inside this window, so Escape in other windows is
    // left alone.
    auto* escape =
        new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ProcessWindow::cancel);
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &ProcessWindow::workEnded);
}

ProcessWindow::~ProcessWindow() {
    // The worker must not outlive the session and control it uses.
    if (m_working) {
        // The request also wakes work that is held in waitWhilePaused(). Work that does not look
        // at the request keeps the destructor waiting until it returns.
        m_control->requestCancel();
        m_watcher.waitForFinished();
    }
}

namespace {

std::function<void()>& workEndHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void ProcessWindow::setWorkEndHook(std::function<void()> hook) {
    workEndHook() = std::move(hook);
}

void ProcessWindow::run(Work work) {
    m_workerSession = std::make_unique<store::Session>(context().store());
    m_control = std::make_shared<ProcessControl>(*m_workerSession);
    if (!start()) {
        return;
    }
    m_working = true;
    m_timer->start();
    auto& errors = context().errors();
    m_watcher.setFuture(QtConcurrent::run(
        [control = m_control, work = std::move(work), &errors, name = procedure(), ended = workEndHook()] {
            shell::ProcedureScope scope(errors, name);
            work(*control);
            if (ended) {
                ended();
            }
        }));
}

void ProcessWindow::setUserText(const QString& text) {
    m_userText->setText(text);
}

QString ProcessWindow::percentText() const {
    return m_percent->text();
}

void ProcessWindow::cancel() {
    // The question may run an event loop of its own, in which Cancel or a close can arrive again;
    // those are dropped while it is open.
    if (!m_control || m_asking) {
        return;
    }
    if (m_cancelQuestion && m_working) {
        m_asking = true;
        m_control->setPaused(true);
        const bool stop = m_cancelQuestion();
        m_control->setPaused(false);
        m_asking = false;
        if (!stop) {
            // The work ended during the question and workEnded() merely noted it, so the closing
            // is made up for here.
            if (m_endedWhileAsking) {
                workEnded();
            }
            return;
        }
    }
    // Comes before the delayed workEnded() below, so a confirmed stop gives the response Cancelled
    // even when the work had already run to its end.
    m_control->requestCancel();
    m_cancel->setEnabled(false);
    if (m_endedWhileAsking) {
        workEnded();
    }
}

void ProcessWindow::updateProgress() {
    if (!m_control) {
        return;
    }
    const int percent = m_control->percent();
    m_progress->setValue(percent);
    m_percent->setText(m_progressText ? m_progressText(percent, m_control->done())
                                      : QString::number(percent) + u"% Completed"_s);
    // An empty text leaves the label alone, so what setUserText() put there stays until the work
    // sends its own.
    if (const auto text = toQt(m_control->userText()); !text.isEmpty()) {
        m_userText->setText(text);
    }
}

void ProcessWindow::workEnded() {
    // The window goes when the question about stopping has been answered.
    if (m_asking) {
        m_endedWhileAsking = true;
        return;
    }
    m_endedWhileAsking = false;
    // Must be cleared before closeWindow(), since canClose() refuses while the work counts as
    // running.
    m_working = false;
    m_timer->stop();
    // The last timer tick may be older than the final counts, so they are fetched once more.
    updateProgress();
    const bool cancelled = m_control->cancelled();
    setResponse(cancelled ? shell::Response::Cancelled : shell::Response::Completed);
    Q_EMIT finished(cancelled);
    closeWindow();
}

void ProcessWindow::opened() {
    // With the focus here, Return presses Cancel.
    m_cancel->setFocus();
}

// Closing the window while the work runs asks it to stop; the window goes when it has.
bool ProcessWindow::canClose() {
    if (m_working) {
        cancel();
        return false;
    }
    return true;
}

} // namespace qv::gui
