#include "gui/locations/LinkTestWindow.h"

#include "gui/linkcheck/LinkTestOptions.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "linkcheck/LinkTester.h"
#include "shell/Text.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// A failing block may be long or binary; the status line shows its start.
constexpr qsizetype ShownStatusLength = 160;

} // namespace

LinkTestWindow::LinkTestWindow(ProgramContext& context, std::string location, QWidget* parent)
    : ProcedureWindow(context, Procedure, shell::Request::None, parent)
    , m_location(shell::trimmedRight(location))
    , m_tester(std::make_shared<linkcheck::LinkTester>(linkTestOptions(context).test))
    , m_status(new QLabel(this))
    , m_progress(new QProgressBar(this))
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
    m_cancel->setObjectName(u"cancelButton"_s);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(shown);
    groupLayout->addWidget(m_progress);
    groupLayout->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    setMinimumWidth(380);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_result = -1;
        m_tester->cancel();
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
    window->setContinuation([window, done = std::move(done)](shell::Response, std::int64_t) {
        done(window->m_result, window->m_movedTo);
    });
    window->start();
    return window;
}

bool LinkTestWindow::start() {
    if (!ProcedureWindow::start()) {
        return false;
    }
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
    if (!isRunning() || m_result == -1) {
        return;
    }
    m_done = true;
    m_result = linkcheck::resultNumber(verdict.result);
    m_movedTo = verdict.movedTo;
    m_progress->setValue(100);
    m_status->setText(toQt(verdict.statusText).left(ShownStatusLength));
    closeWindow();
}

void LinkTestWindow::closing() {
    if (!m_done && m_result == 0) {
        // Closed before the test ended: the same as Cancel.
        m_result = -1;
    }
    stopWorker();
}

// The worker only posts to this window, so it must be gone before the window is.
void LinkTestWindow::stopWorker() {
    if (m_worker.joinable()) {
        m_tester->cancel();
        m_worker.join();
    }
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

} // namespace qv::gui
