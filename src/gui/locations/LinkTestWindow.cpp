#include "gui/locations/LinkTestWindow.h"

#include "gui/linkcheck/LinkTestOptions.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "linkcheck/LinkTester.h"
#include "shell/Text.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// A failing block may be long or binary; the status line shows its start.
constexpr qsizetype ShownStatusLength = 160;

QString outcomeText(const linkcheck::LinkVerdict& verdict) {
    switch (verdict.result) {
    case linkcheck::LinkResult::Failed:
        return u"Failed: "_s + toQt(verdict.reason);
    case linkcheck::LinkResult::NotTested:
        return verdict.reason.empty() ? u"Not tested"_s : u"Not tested: the site asked to wait"_s;
    case linkcheck::LinkResult::Passed:
        return verdict.movedTo.empty() ? u"Passed"_s : u"Passed, moved to "_s + toQt(verdict.movedTo);
    case linkcheck::LinkResult::Cancelled:
        break;
    }
    return {};
}

} // namespace

LinkTestWindow::LinkTestWindow(ProgramContext& context, std::string location, QWidget* parent)
    : ProcedureWindow(context, Procedure, shell::Request::None, parent)
    , m_location(shell::trimmedRight(location))
    , m_tester(std::make_shared<linkcheck::LinkTester>(linkTestOptions(context)))
    , m_status(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_outcome(new QLabel(this))
    , m_hops(new QListWidget(this))
    , m_cancel(new QPushButton(u"Cancel"_s, this)) {
    setObjectName(u"TestLink"_s);
    setWindowTitle(u"Link Test"_s);
    setRemembersPosition(false);
    setResizable(false);
    auto* group = new QGroupBox(u"Status"_s, this);
    auto* shown = new QLabel(toQt(m_location), group);
    shown->setObjectName(u"location"_s);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setObjectName(u"status"_s);
    m_progress->setObjectName(u"progress"_s);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_outcome->setObjectName(u"outcome"_s);
    m_outcome->setWordWrap(true);
    m_outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_outcome->hide();
    m_hops->setObjectName(u"hops"_s);
    m_hops->setAccessibleName(u"Answers on the way"_s);
    m_hops->setToolTip(u"Every answer on the way to the page: its status and the address asked"_s);
    m_hops->hide();
    m_cancel->setObjectName(u"cancelButton"_s);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(shown);
    groupLayout->addWidget(m_progress);
    groupLayout->addWidget(m_status);
    groupLayout->addWidget(m_outcome);
    groupLayout->addWidget(m_hops);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    setEscapeButton(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_done) {
            m_verdict = {};
            m_verdict.result = linkcheck::LinkResult::Cancelled;
            m_tester->cancel();
        }
        closeWindow();
    });
}

LinkTestWindow::~LinkTestWindow() {
    stopWorker();
}

LinkTestWindow* LinkTestWindow::run(ProgramContext& context, QWidget* caller, const std::string& location,
                                    Done done) {
    auto* window = new LinkTestWindow(context, location);
    window->setCaller(caller);
    window->setContinuation(
        [window, done = std::move(done)](shell::Response, std::int64_t) { done(window->m_verdict); });
    window->start();
    return window;
}

bool LinkTestWindow::start() {
    if (!ProcedureWindow::start()) {
        return false;
    }
    // The tester and the location are copied into the thread, but the window is held as a bare
    // pointer, which is why the thread must be joined before the window goes.
    m_worker = std::thread([this, tester = m_tester, location = m_location] {
        const auto verdict = tester->test(location, [this](int percent, std::string_view status) {
            QMetaObject::invokeMethod(
                this, [this, percent, text = toQt(status)] { showProgress(percent, text); },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this, [this, verdict] { finished(verdict); }, Qt::QueuedConnection);
    });
    return true;
}

void LinkTestWindow::showProgress(int percent, const QString& status) {
    m_progress->setValue(percent);
    m_status->setText(status.left(ShownStatusLength));
}

void LinkTestWindow::finished(const linkcheck::LinkVerdict& verdict) {
    if (!isRunning() || m_verdict.result == linkcheck::LinkResult::Cancelled) {
        return;
    }
    m_done = true;
    m_verdict = verdict;
    m_progress->setValue(100);
    m_status->setText(toQt(verdict.statusText).left(ShownStatusLength));
    const bool quiet = verdict.result == linkcheck::LinkResult::Passed && verdict.movedTo.empty();
    if (quiet) {
        closeWindow();
        return;
    }
    showOutcome();
    Q_EMIT testEnded();
}

// Why it failed or where it went, and each answer on the way there.
void LinkTestWindow::showOutcome() {
    m_outcome->setText(outcomeText(m_verdict));
    m_outcome->show();
    for (const auto& hop : m_verdict.hops) {
        m_hops->addItem(QString::number(hop.status) + u"  "_s + toQt(hop.address));
    }
    // As high as its answers, up to the eleven of the longest chain a test follows.
    const int rows = std::min(m_hops->count(), 11);
    m_hops->setFixedHeight(m_hops->sizeHintForRow(0) * rows + 2 * m_hops->frameWidth());
    m_hops->setVisible(m_verdict.hops.size() > 1);
    m_cancel->setText(u"Close"_s);
    m_cancel->setFocus();
    adjustSize();
    if (frameWindow() != this) {
        frameWindow()->adjustSize();
    }
}

void LinkTestWindow::closing() {
    if (!m_done && m_verdict.result != linkcheck::LinkResult::Cancelled) {
        // Closed before the test ended: the same as Cancel.
        m_verdict = {};
        m_verdict.result = linkcheck::LinkResult::Cancelled;
    }
    stopWorker();
}

// The worker only posts to this window, so it must be gone before the window is.
void LinkTestWindow::stopWorker() {
    // A thread that was not started or is already joined is not joinable, so this can run from
    // both closing() and the destructor.
    if (m_worker.joinable()) {
        m_tester->cancel();
        m_worker.join();
    }
    // After the join nothing new can be posted, so this removes the last of the queued calls.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

} // namespace qv::gui
