#include "gui/platform/SessionEnd.h"

#include "gui/shell/Main.h"
#include "gui/shell/QtMessagePresenter.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qv::gui {
namespace {

constexpr int RetryMilliseconds = 100;
constexpr std::array<int, 2> EndSignals = {SIGTERM, SIGHUP};

// The self-pipe: the handler only writes a byte, the event loop does the work.
int signalPipe[2] = {-1, -1};
struct sigaction previousActions[EndSignals.size()];

void signalHandler(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

SessionEnd::SessionEnd()
    : m_retry(new QTimer(this)) {
    m_retry->setInterval(RetryMilliseconds);
    connect(m_retry, &QTimer::timeout, this, &SessionEnd::closeFrame);
}

SessionEnd::~SessionEnd() {
    removeSignalHandlers();
    if (m_ending) {
        QtMessagePresenter::setUnattended(false);
    }
}

// The signals are caught from before the frame shows: the window is on the screen while it still
// checks owed files and builds the search index, and a session ending then must not kill it.
void SessionEnd::frameOpened(Main& frame) {
    m_opened = &frame;
    installSignalHandlers();
}

void SessionEnd::frameStarted(Main& frame) {
    m_frame = &frame;
    installSignalHandlers();
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { endSession(); });
    // The event loop is ending already: the frame closes at once.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        endSession();
        closeFrame();
    });
    if (m_endAsked) {
        endSession();
    }
}

void SessionEnd::frameClosing(Main&) {
    m_retry->stop();
    removeSignalHandlers();
    disconnect(qApp, nullptr, this, nullptr);
    m_frame = nullptr;
    m_opened = nullptr;
}

void SessionEnd::installSignalHandlers() {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SessionEnd::signalArrived);
    struct sigaction action {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < EndSignals.size(); ++i) {
        sigaction(EndSignals[i], &action, &previousActions[i]);
    }
}

void SessionEnd::removeSignalHandlers() {
    if (signalPipe[0] < 0) {
        return;
    }
    for (std::size_t i = 0; i < EndSignals.size(); ++i) {
        sigaction(EndSignals[i], &previousActions[i], nullptr);
    }
    m_notifier.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

// A frame still starting is closed once it has started: closing it now would take it down under
// its own start. Before it shows (a start-up password asked for) the signal ends the program as it
// ends any other.
void SessionEnd::signalArrived() {
    char bytes[16];
    int signal = SIGTERM;
    for (ssize_t count = 0; (count = ::read(signalPipe[0], bytes, sizeof bytes)) > 0;) {
        signal = bytes[count - 1];
    }
    if (m_frame) {
        endSession();
    } else if (m_opened && m_opened->isVisible()) {
        m_endAsked = true;
    } else {
        for (std::size_t i = 0; i < EndSignals.size(); ++i) {
            sigaction(EndSignals[i], &previousActions[i], nullptr);
        }
        ::raise(signal);
    }
}

void SessionEnd::endSession() {
    if (m_ending || !m_frame) {
        return;
    }
    m_ending = true;
    QtMessagePresenter::setUnattended(true);
    answerOpenQuestions();
    // The questions unwind first; the frame closes from the event loop.
    QTimer::singleShot(0, this, &SessionEnd::closeFrame);
}

// A box that waits for an answer gets its default one; another dialog is cancelled.
void SessionEnd::answerOpenQuestions() {
    for (int open = 0; open < 16; ++open) {
        auto* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal);
            box != nullptr && box->defaultButton() != nullptr) {
            box->defaultButton()->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
}

// A window that cannot close yet (a run stopping, a list waiting for its form) is asked again.
void SessionEnd::closeFrame() {
    if (!m_frame) {
        m_retry->stop();
        return;
    }
    if (!m_frame->close()) {
        answerOpenQuestions();
        m_retry->start();
    }
}

} // namespace qv::gui
