/*
 * Shows a frameless window with logo and version that closes itself. The constructor sets up the
 * content and the timer, start() sets the timer running, and opened() centres the window and gives
 * it the focus. The timer, a mouse click and a loss of focus all end in closeWindow().
 */
#include "gui/shell/Splash.h"

#include "gui/shell/Icons.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {

Splash::Splash(ProgramContext& context, QWidget* parent)
    : ProcedureWindow(context, "Splash", shell::Request::None, parent)
    , m_timer(new QTimer(this)) {
    setRemembersPosition(false);
    setResizable(false);
    setHostFlags(Qt::FramelessWindowHint);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    const auto metrics = fontMetricsOf(this);
    // The size is given in dialog units and converted with the font's metrics, so it follows the
    // font. It must be set before the logo is made, which takes its measures from width() and
    // height(): a height of 224 gives the logo (224 - 24) * 3 / 4 = 150.
    setFixedSize(shell::dialogToPixelsX(widthUnits, metrics), shell::dialogToPixelsY(heightUnits, metrics));

    auto* logo = new QLabel(this);
    logo->setObjectName(u"logo"_s);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(icons::logo(QSize(width() - 24, (height() - 24) * 3 / 4), devicePixelRatioF()));
    auto* version = new QLabel(u"Version "_s + toQt(context.values().version), this);
    version->setObjectName(u"version"_s);
    version->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logo, 1);
    layout->addWidget(version);

    m_timer->setSingleShot(true);
    m_timer->setInterval(displayMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &Splash::closeWindow);
    connect(qApp, &QApplication::focusChanged, this, &Splash::watchFocus);
}

// Destroying the base widget can still move the focus. Without the disconnect, watchFocus() could
// then run on an object whose Splash part is already gone.
Splash::~Splash() {
    disconnect(qApp, &QApplication::focusChanged, this, &Splash::watchFocus);
}

void Splash::setDisplayTime(int milliseconds) {
    m_timer->setInterval(milliseconds);
}

// The timer runs only after a successful start, so the display time does not include the
// construction.
bool Splash::start() {
    if (!ProcedureWindow::start()) {
        return false;
    }
    m_timer->start();
    return true;
}

void Splash::opened() {
    auto* window = frameWindow();
    // The position counts from the parent's corner: a window 400 wide in an area of 1000 goes to x
    // = 300. Without a parent it stays where it is.
    if (auto* area = window->parentWidget()) {
        window->move((area->width() - window->width()) / 2, (area->height() - window->height()) / 2);
    }
    setFocus(Qt::OtherFocusReason);
}

// `now` is null when the focus leaves the application, which counts as outside. Until the window
// has had the focus once, changes elsewhere are ignored; otherwise it could close before it was
// ever active.
void Splash::watchFocus(QWidget*, QWidget* now) {
    const bool inside = now != nullptr && (now == this || isAncestorOf(now));
    if (inside) {
        m_hadFocus = true;
    } else if (m_hadFocus && isRunning()) {
        closeWindow();
    }
}

void Splash::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        closeWindow();
        return;
    }
    ProcedureWindow::mousePressEvent(event);
}

void Splash::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        closeWindow();
        return;
    }
    ProcedureWindow::mouseDoubleClickEvent(event);
}

} // namespace qv::gui
