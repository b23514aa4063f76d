#include "gui/import/MonitorClipboard.h"

#include "gui/shell/Icons.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "import/ClipboardImport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <mutex>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// Four ticks a second, for the progress text and, where needed, for looking at the clipboard.
constexpr int TimerMilliseconds = 250;

// Where the clipboard tells of its changes (X11 and the offscreen platform) its signal is enough;
// elsewhere it is also looked at on every tick.
bool clipboardNeedsPolling() {
    const auto platform = QGuiApplication::platformName();
    return platform != u"xcb"_s && platform != u"offscreen"_s;
}

} // namespace

// What a running scan shares with the window: the worker writes, the window's timer reads.
struct MonitorClipboard::Scan {
    // Guards added and location, which change together. cut is set before the worker starts and
    // needs no lock; cancel is atomic.
    std::mutex mutex;
    long added = 0;
    std::string location;
    bool cut = false;
    std::atomic<bool> cancel = false;
};

MonitorClipboard::MonitorClipboard(ProgramContext& context, QWidget* parent)
    : ProcedureWindow(context, ProcedureName, shell::Request::None, parent)
    , m_status(new QLabel(this))
    , m_exit(new QPushButton(u"E&xit"_s, this))
    , m_timer(new QTimer(this)) {
    setWindowTitle(u"Monitor Clipboard"_s);
    setWindowIcon(icons::glasses());
    setResizable(false);
    useTable(session().categories());

    auto* layout = new QVBoxLayout(this);
    for (const auto& line :
         {u"Any text copied to the clipboard from other applications"_s,
          u"that contains a URL will be imported automatically"_s, u"until the Exit button is pressed."_s}) {
        layout->addWidget(new QLabel(line, this));
    }
    m_status->setObjectName(u"status"_s);
    m_status->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_status->setMinimumWidth(fontMetrics().averageCharWidth() * 80);
    m_status->setMinimumHeight(fontMetrics().height() * 2 + 6);
    // A location is shown literally, even if it holds characters that would otherwise pass for
    // markup.
    m_status->setTextFormat(Qt::PlainText);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(m_status);
    m_exit->setObjectName(u"exitButton"_s);
    m_exit->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_exit);
    layout->addLayout(buttons);
    // Keeps the window at the size its layout asks for, so it follows a status text that needs
    // more room.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_exit, &QPushButton::clicked, this, &MonitorClipboard::closeWindow);
    connect(&m_watcher, &QFutureWatcher<long>::finished, this, &MonitorClipboard::scanEnded);
    m_timer->setInterval(TimerMilliseconds);
    // The tick is needed without polling too, since the worker does not touch the label and its
    // progress is fetched here.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_polls) {
            readClipboard();
        }
        showProgress();
    });
}

MonitorClipboard::~MonitorClipboard() {
    if (m_scan) {
        // Asks the worker to stop but does not wait for it; the worker has its own share of the
        // Scan, which therefore outlives the window.
        m_scan->cancel = true;
    }
}

// A copy from a browser page offers its HTML (with the links' addresses) beside a plain text without
// them: the HTML is read when it is there. An image or an empty clipboard gives no text.
QString MonitorClipboard::clipboardText() {
    const auto* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) {
        return {};
    }
    if (data->hasHtml()) {
        if (QString html = data->html(); !html.isEmpty()) {
            return html;
        }
    }
    return data->hasText() ? data->text() : QString();
}

void MonitorClipboard::opened() {
    m_polls = clipboardNeedsPolling();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &MonitorClipboard::readClipboard);
    m_timer->start();
    const QString text = clipboardText();
    if (text.isEmpty() || text == m_lastText) {
        return;
    }
    m_lastText = text;
    // Escape means "do nothing" here, as Yes does; only No scans.
    const auto answer = context().errors().show({.caption = "Clipboard Contains Data",
                                                 .text = "Ignore current clipboard contents?",
                                                 .icon = shell::MessageIcon::Exclamation,
                                                 .buttons = shell::MessageButtons::YesNo,
                                                 .defaultAnswer = shell::MessageAnswer::No,
                                                 .escapeAnswer = shell::MessageAnswer::Yes});
    if (answer == shell::MessageAnswer::No) {
        queueScan(text);
    }
}

// The same text twice is scanned once.
void MonitorClipboard::readClipboard() {
    if (!isRunning()) {
        return;
    }
    const QString text = clipboardText();
    if (text.isEmpty() || text == m_lastText) {
        return;
    }
    m_lastText = text;
    queueScan(text);
}

void MonitorClipboard::queueScan(const QString& text) {
    m_waiting.push_back(text);
    if (!m_scan) {
        startNextScan();
    }
}

void MonitorClipboard::startNextScan() {
    if (m_waiting.empty() || m_closeWhenDone) {
        return;
    }
    // One character more than is scanned tells whether the text was longer.
    const QByteArray head =
        QStringView(m_waiting.front()).left(import::ClipboardImport::ScanLimit + 1).toUtf8();
    // head holds its own converted copy, so the queued text can go.
    m_waiting.pop_front();
    auto scan = std::make_shared<Scan>();
    scan->cut = static_cast<std::size_t>(head.size()) > import::ClipboardImport::ScanLimit;
    m_scan = scan;
    // The job gets copies of the text and the count so far, and opens its own session on the store
    // instead of using the window's. The store and the clock are held by reference and must
    // outlive the scan.
    m_watcher.setFuture(QtConcurrent::run([scan, text = head.toStdString(), &store = context().store(),
                                           &clock = context().clock(), added = m_added] {
        store::Session session(store);
        import::ClipboardImport monitor(session, clock, added,
                                        {.added =
                                             [&scan](long count, const std::string& location) {
                                                 std::lock_guard lock(scan->mutex);
        scan->added = count;
        scan->location = location;
                                             },
                                         .cancelRequested = [&scan] {
        return scan->cancel.load(); }
});
return monitor.addLinks(text);
}));
}

void MonitorClipboard::showProgress() {
    if (!m_scan) {
        return;
    }
    std::lock_guard lock(m_scan->mutex);
    // No location yet means nothing was added by this scan, and the earlier status stays.
    if (!m_scan->location.empty()) {
        m_status->setText(toQt(import::ClipboardImport::statusText(m_scan->added, m_scan->location)));
    }
}

void MonitorClipboard::scanEnded() {
    showProgress();
    const long before = m_added;
    m_added = m_watcher.result();
    if (m_added != before) {
        context().refreshNotice().post();
    }
    if (m_scan->cut) {
        const QString shown = m_status->text().section(u'\n', 0, 0);
        m_status->setText((shown.isEmpty() ? QString() : shown + u'\n') +
                          u"Only the first 1 MB of the copied text was scanned."_s);
    }
    m_scan.reset();
    Q_EMIT scanned(m_added);
    if (m_closeWhenDone) {
        closeWindow();
        return;
    }
    startNextScan();
}

// A running scan is stopped before its next link; the window goes when it has.
bool MonitorClipboard::canClose() {
    if (m_scan) {
        m_scan->cancel = true;
        // scanEnded() sees this and closes the window again, this time with no scan in the way;
        // texts still queued are dropped.
        m_closeWhenDone = true;
        return false;
    }
    return true;
}

} // namespace qv::gui
