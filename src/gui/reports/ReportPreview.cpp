/*
 * Shows a report one page at a time and prints it or saves it as a PDF. showPage() is the hub for
 * paging: it lays the page out from the document into m_page, has render() paint that into an
 * image for the page view, and then brings the page controls in line. A change of zoom, or a
 * resize at a fitting zoom, repaints the kept m_page without laying it out again. print() and
 * saveAsPdf() settle the user's choices first and then give runOutput() a job, whose end comes
 * back through outputEnded.
 */
#include "gui/reports/ReportPreview.h"

#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/RunningWindows.h"
#include "paint/ReportPainter.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// Ground left free on each side of the page, so it counts twice in each direction, both when the
// view is sized and when a fitting zoom is worked out. The 3-pixel shadow has to fit inside it
// too.
constexpr int PageMargin = 12;
// Zooms that follow the window are zero or below and percentages are above zero. resizeEvent() and
// zoomFactor() tell the two apart by that sign alone, so another fitting zoom would need a value
// below zero too.
constexpr int PageWidthZoom = 0;
constexpr int WholePageZoom = -1;
// Must stay in ascending order: stepZoom() takes the first step above the present size, or the
// last one below it.
const int zoomSteps[] = {25, 50, 75, 100, 150, 200, 300};

// The dialog gives an empty name when the user cancels, and saveAsPdf() takes that as the end of
// the matter.
QString chooseWithDialog(QWidget* parent, const QString& caption, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, caption, suggested, u"PDF files (*.pdf);;All Files (*)"_s);
}

// One chooser serves every preview. It is made at the first call, so it can be replaced before a
// preview exists.
ReplaceableFileChooser& fileChooser() {
    static ReplaceableFileChooser chooser(chooseWithDialog);
    return chooser;
}

// The unnamed parameter is the current page. The dialog only offers "current page" as a choice;
// rangeOf() fills in which page that is.
bool setUpWithDialog(QPrinter& printer, QWidget* parent, int pages, int) {
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
    return dialog.exec() == QDialog::Accepted;
}

// Shared by all previews and never empty: it starts as the dialog, and setPrintSetup() puts the
// dialog back when it is given nothing.
ReportPreview::PrintSetup& printSetup() {
    static ReportPreview::PrintSetup setup = setUpWithDialog;
    return setup;
}

// The pages the print dialog chose, 0-based.
paint::PrintRange rangeOf(const QPrinter& printer, std::size_t pages, std::size_t current) {
    // Starts from the whole report. There must be at least one page, as pages - 1 is unsigned and
    // would wrap at zero.
    paint::PrintRange range{.first = 0, .last = pages - 1};
    // A first page of 0 means that no range was set, so the whole report stays chosen.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // The dialog counts from 1, and both ends are held within the report. With 5 pages, 2 to 9
        // becomes first 1 and last 4; a reversed 4 to 2 becomes page 4 alone, first and last both
        // 3.
        range.first = std::min<std::size_t>(static_cast<std::size_t>(printer.fromPage()) - 1, pages - 1);
        range.last = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max(printer.toPage(), printer.fromPage())) - 1, range.first,
            pages - 1);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        range.first = range.last = current;
    }
    // A printer that makes the copies itself gets each page once.
    range.copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    range.collate = printer.collateCopies();
    range.lastPageFirst = printer.pageOrder() == QPrinter::LastPageFirst;
    return range;
}

// A page wants room: where the window would reach beyond the area it lives in (the frame's, or the
// screen's), it is moved and cut down to fit.
void keepInside(QWidget* window) {
    // A window's geometry is relative to its parent, so the parent's own rect is the right
    // measure; a top-level window is placed in screen coordinates instead.
    const QRect room = window->parentWidget() != nullptr ? window->parentWidget()->rect()
                       : window->screen() != nullptr     ? window->screen()->availableGeometry()
                                                         : QRect();
    // With neither parent nor screen there is nothing to fit into, and the clamps below would get
    // an upper bound under the lower one.
    if (room.isEmpty()) {
        return;
    }
    QRect frame = window->geometry();
    // The size is cut before the position, which keeps each clamp's upper bound at or above its
    // lower one. In a room 800 wide starting at 0, a frame of 1000 becomes 800 and can only sit at
    // 0, while a frame of 300 may start anywhere from 0 to 500.
    frame.setSize(frame.size().boundedTo(room.size()));
    frame.moveLeft(std::clamp(frame.left(), room.left(), room.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), room.top(), room.bottom() - frame.height() + 1));
    window->setGeometry(frame);
}

} // namespace

// One page of the preview, drawn at the preview's zoom on a grey ground.
class ReportPageView final : public QWidget {
public:
    explicit ReportPageView(QWidget* parent)
        : QWidget(parent) {
        setObjectName(u"page"_s);
    }
    // The image may hold more pixels than it covers on the screen (see its device pixel ratio).
    void setImage(QImage image) {
        m_image = std::move(image);
        // The scroll area leaves its widget at this fixed size, so the size alone decides whether
        // scroll bars are needed.
        setFixedSize(pageSize() + QSize(2 * PageMargin, 2 * PageMargin));
        update();
    }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        // The shadow is a black rectangle the size of the page, 3 pixels right and down. It has to
        // be painted before the image, which then covers all but a strip at the right and bottom.
        painter.fillRect(QRect(QPoint(PageMargin + 3, PageMargin + 3), pageSize()), Qt::black);
        painter.drawImage(QPointF(PageMargin, PageMargin), m_image);
    }

private:
    // The size on the screen, not in image pixels: an image 1600 wide with a pixel ratio of 2
    // covers 800.
    QSize pageSize() const { return m_image.deviceIndependentSize().toSize(); }

    QImage m_image;
};

void ReportPreview::setFileChooser(FileChooser chooser) {
    fileChooser().set(std::move(chooser));
}

void ReportPreview::setPrintSetup(PrintSetup setup) {
    // An empty function brings the print dialog back, so that print() can call the setup without
    // testing it.
    printSetup() = setup ? std::move(setup) : PrintSetup(setUpWithDialog);
}

ReportPreview::ReportPreview(ProgramContext& context, std::string procedure,
                             std::shared_ptr<const reports::ReportDocument> document)
    : ProcedureWindow(context, std::move(procedure))
    , m_document(std::move(document))
    , m_view(new ReportPageView(this))
    , m_scroll(new QScrollArea(this))
    , m_pageNumber(new QSpinBox(this))
    , m_pageTotal(new QLabel(this))
    , m_zoom(new QComboBox(this)) {
    QString title = u"Print Preview - "_s + toQt(m_document->layout().title);
    if (m_document->rowCount() == 0) {
        title += u" (no records)"_s;
    }
    setWindowTitle(title);
    // The window works with the table that the report is drawn from. Both sides are cast to the
    // common base because the conditional operator needs one type.
    useTable(m_document->source().table == reports::ReportTable::Categories
                 ? static_cast<store::TableBase&>(session().categories())
                 : static_cast<store::TableBase&>(session().locations()));
    setupControls();
    setupKeys();
}

// Room for a page at a readable size; the window is kept inside its area when it opens.
QSize ReportPreview::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 50};
}

ReportPreview::~ReportPreview() = default;

QPushButton* ReportPreview::addButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text, this);
    // updatePageControls() finds the paging buttons by these names, so a name changed in one place
    // must be changed in the other.
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

void ReportPreview::setupControls() {
    auto* first = addButton(u"Fir&st"_s, u"firstButton"_s);
    auto* previous = addButton(u"Pre&vious"_s, u"previousButton"_s);
    auto* next = addButton(u"&Next"_s, u"nextButton"_s);
    auto* last = addButton(u"&Last"_s, u"lastButton"_s);
    auto* print = addButton(u"&Print..."_s, u"printButton"_s);
    auto* pdf = addButton(u"Save as P&DF..."_s, u"pdfButton"_s);
    auto* close = addButton(u"&Close"_s, u"closeButton"_s);
    m_pageNumber->setObjectName(u"pageNumber"_s);
    // The value is reported only when the entry is finished. Otherwise typing 12 would lay out
    // page 1 on the way.
    m_pageNumber->setKeyboardTracking(false);
    m_pageTotal->setObjectName(u"pageTotal"_s);
    auto* pagePrompt = new QLabel(u"P&age:"_s, this);
    pagePrompt->setBuddy(m_pageNumber);
    m_zoom->setObjectName(u"zoom"_s);
    // The item data is the zoom value that zoom() reads. The first item added becomes the current
    // one, so a preview opens at page width.
    m_zoom->addItem(u"Page Width"_s, PageWidthZoom);
    m_zoom->addItem(u"Whole Page"_s, WholePageZoom);
    for (const int step : zoomSteps) {
        m_zoom->addItem(QString::number(step) + u'%', step);
    }
    auto* zoomPrompt = new QLabel(u"&Zoom:"_s, this);
    zoomPrompt->setBuddy(m_zoom);
    m_scroll->setObjectName(u"pageArea"_s);
    m_scroll->setAccessibleName(u"Report page"_s);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);

    m_zoom->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    auto* pages = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{first, previous, pagePrompt, m_pageNumber,
                                                           m_pageTotal, next, last}) {
        pages->addWidget(widget);
    }
    pages->addStretch();
    pages->addWidget(zoomPrompt);
    pages->addWidget(m_zoom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(pdf);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pages);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(buttons);

    connect(first, &QPushButton::clicked, this, [this] { showPage(0); });
    // The page index is unsigned: 0 - 1 would wrap to a huge number, which showPage() would cut
    // down to the last page.
    connect(previous, &QPushButton::clicked, this, [this] { showPage(m_current > 0 ? m_current - 1 : 0); });
    // Going past the end is harmless here, as showPage() holds the index at the last page.
    connect(next, &QPushButton::clicked, this, [this] { showPage(m_current + 1); });
    connect(last, &QPushButton::clicked, this, [this] { showPage(pageCount() - 1); });
    // The box counts pages from 1 and showPage() from 0.
    connect(m_pageNumber, &QSpinBox::valueChanged, this,
            [this](int page) { showPage(static_cast<std::size_t>(std::max(page, 1)) - 1); });
    // Connected after the list has been filled, since adding the first item changes the index and
    // would paint before a page has been laid out.
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] { render(); });
    connect(print, &QPushButton::clicked, this, &ReportPreview::print);
    connect(pdf, &QPushButton::clicked, this, &ReportPreview::saveAsPdf);
    connect(close, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
}

void ReportPreview::setupKeys() {
    const auto key = [this](QKeySequence sequence, auto action) {
        // The keys work while the focus is on the preview or any control inside it, but not from
        // other windows.
        auto* shortcut = new QShortcut(sequence, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::Key_PageDown), [this] { showPage(m_current + 1); });
    key(QKeySequence(Qt::Key_PageUp), [this] { showPage(m_current > 0 ? m_current - 1 : 0); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showPage(0); });
    key(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { showPage(pageCount() - 1); });
    key(QKeySequence::Print, [this] { print(); });
    key(QKeySequence::ZoomIn, [this] { stepZoom(1); });
    key(QKeySequence::ZoomOut, [this] { stepZoom(-1); });
    key(QKeySequence(Qt::Key_Escape), [this] { closeWindow(); });
}

void ReportPreview::opened() {
    // The window gets its final size before the first page is shown, because the fitting zoom is
    // measured from the room in the page area. A maximized window is left as it is.
    if (!frameWindow()->isMaximized()) {
        keepInside(frameWindow());
    }
    showPage(0);
    m_scroll->setFocus();
}

void ReportPreview::resizeEvent(QResizeEvent* event) {
    ProcedureWindow::resizeEvent(event);
    // Only a fitting zoom depends on the window's size; at a percentage the image would come out
    // the same.
    if (isRunning() && zoom() <= 0) {
        render();
    }
}

int ReportPreview::zoom() const {
    return m_zoom->currentData().toInt();
}

void ReportPreview::setZoom(int zoom) {
    // A zoom that is not in the list changes nothing. One that is new is painted through the
    // list's own signal, so no call to render() is needed here.
    const int index = m_zoom->findData(zoom);
    if (index >= 0) {
        m_zoom->setCurrentIndex(index);
    }
}

// From the zoom shown, to the next step in or out; a fitting zoom counts as its present size.
void ReportPreview::stepZoom(int steps) {
    // Rounded to whole percent to compare with the steps. A page width that comes to 0.874 counts
    // as 87, so zooming in goes to 100 and out to 75.
    const int percent = static_cast<int>(zoomFactor() * 100 + 0.5);
    if (steps > 0) {
        const auto* larger = std::find_if(std::begin(zoomSteps), std::end(zoomSteps),
                                          [percent](int step) { return step > percent; });
        // When no step is larger, the largest one is chosen.
        setZoom(larger != std::end(zoomSteps) ? *larger : zoomSteps[std::size(zoomSteps) - 1]);
        return;
    }
    // The loop keeps overwriting this with each step below the present size, which leaves the
    // nearest one. When none is below, the smallest step remains.
    int smaller = zoomSteps[0];
    for (const int step : zoomSteps) {
        if (step < percent) {
            smaller = step;
        }
    }
    setZoom(smaller);
}

// The zoom as a factor, 1.0 being 100 percent. For a fitting zoom it is worked out afresh from the
// page area at each call.
double ReportPreview::zoomFactor() const {
    const int chosen = zoom();
    if (chosen > 0) {
        return chosen / 100.0;
    }
    const auto& layout = m_document->layout();
    const double dpi = logicalDpiX();
    // Space for the vertical scroll bar is set aside even while none is shown. A bar that appears
    // later then takes only that space and does not force a horizontal one as well.
    const QSize room =
        m_scroll->viewport()->size() -
        QSize(2 * PageMargin + m_scroll->verticalScrollBar()->sizeHint().width(), 2 * PageMargin);
    // Page sizes are in thousandths of an inch. A page of 8500 at 96 dpi is 816 pixels wide, so a
    // room of 612 gives 0.75.
    const double width = room.width() / (layout.pageWidth / 1000.0 * dpi);
    const double height = room.height() / (layout.pageHeight / 1000.0 * dpi);
    // The whole page needs the smaller of the two factors to fit both ways. The limits keep a tiny
    // or even negative room from giving an empty image, and a large one from giving an enormous
    // image.
    return std::clamp(chosen == WholePageZoom ? std::min(width, height) : width, 0.1, 8.0);
}

void ReportPreview::showPage(std::size_t page) {
    // An index past the end becomes the last page. This relies on the report having at least one
    // page.
    m_current = std::min(page, pageCount() - 1);
    // The layout is kept in m_page so that render() can paint it again at another zoom without the
    // records.
    m_page = m_document->page(session(), m_measure, m_current);
    render();
    updatePageControls();
    Q_EMIT pageShown(static_cast<int>(m_current));
}

// The page is painted in the screen's own pixels, so that it stays sharp on a scaled screen.
void ReportPreview::render() {
    const auto& layout = m_document->layout();
    const qreal ratio = devicePixelRatioF();
    // Zoom and pixel ratio both go into the resolution: 96 dpi at zoom 1.5 on a screen of ratio 2
    // is 288 dpi, so a page 8500 wide gets 2448 pixels and covers 1224.
    const double dpi = logicalDpiX() * zoomFactor() * ratio;
    QImage image(QSize(static_cast<int>(layout.pageWidth / 1000.0 * dpi),
                       static_cast<int>(layout.pageHeight / 1000.0 * dpi)),
                 QImage::Format_RGB32);
    // Images keep their resolution in dots per metre, and an inch is 0.0254 metres.
    image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    image.fill(Qt::white);
    {
        // The painter lives in its own block because it must have finished with the image before
        // the image is moved away.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paint::paintReportPage(painter, m_page, dpi, true);
    }
    // Set only after painting. With the ratio already on the image the painter would scale by it,
    // and dpi contains it already.
    image.setDevicePixelRatio(ratio);
    m_view->setImage(std::move(image));
}

void ReportPreview::updatePageControls() {
    const int pages = static_cast<int>(pageCount());
    // Changing the range or the value would otherwise signal a new page and call showPage() again
    // from within itself.
    const QSignalBlocker blocker(m_pageNumber);
    m_pageNumber->setRange(1, pages);
    m_pageNumber->setValue(static_cast<int>(m_current) + 1);
    m_pageTotal->setText(u"of "_s + QString::number(pages));
    const bool atStart = m_current == 0;
    // In a report of one page both ends are true and all four paging buttons are off.
    const bool atEnd = m_current + 1 >= pageCount();
    findChild<QPushButton*>(u"firstButton"_s)->setEnabled(!atStart);
    findChild<QPushButton*>(u"previousButton"_s)->setEnabled(!atStart);
    findChild<QPushButton*>(u"nextButton"_s)->setEnabled(!atEnd);
    findChild<QPushButton*>(u"lastButton"_s)->setEnabled(!atEnd);
}

void ReportPreview::print() {
    auto& printer = context().printer();
    // The origin becomes the corner of the paper rather than of the printable area, so the
    // printer's own margins do not shift the page.
    printer.setFullPage(true);
    printer.setDocName(toQt(m_document->layout().title));
    if (!printSetup()(printer, this, static_cast<int>(pageCount()), static_cast<int>(m_current) + 1)) {
        return;
    }
    // Taken now and copied into the job, so that turning pages in the preview does not change what
    // is printed.
    const auto range = rangeOf(printer, pageCount(), m_current);
    // The job holds its own share of the document and does not touch the preview, which may close
    // meanwhile. The printer is held by reference and must outlive the job.
    runOutput(u"Printing Report"_s, "Print",
              [document = m_document, &printer, range](ProcessControl& control, std::string& error) {
                  // Counts printed sheets of content, not report pages: pages 2 to 5 in 3 copies
                  // make 4 * 3 = 12. When the printer makes the copies itself, range.copies is 1.
                  control.setTotal(static_cast<std::int64_t>((range.last - range.first + 1) *
                                                             static_cast<std::size_t>(range.copies)));
                  const bool printed = paint::paintReportPages(
                      printer, *document, control.session(), range,
                      [&control](std::size_t pages) {
                          // The callback gets the pages done so far, while advance() takes a step:
                          // at 4 pages with 3 counted, it advances by 1. The answer false asks the
                          // painter to stop.
                          control.advance(static_cast<std::int64_t>(pages) - control.done());
                          return !control.cancelled();
                      },
                      [&printer] { printer.abort(); });
                  // A cancel is no error: the text stays empty, so no message appears and only
                  // outputEnded(false) follows.
                  if (!printed && !control.cancelled()) {
                      error = "The report could not be printed.";
                  }
                  return printed;
              });
}

void ReportPreview::saveAsPdf() {
    QString name = fileChooser()(this, u"Save Report as PDF"_s, toQt(m_document->layout().title) + u".pdf"_s);
    // Stands before the test for a cancel, so that it runs whatever the dialog answered.
    m_directory.restore();
    if (name.isEmpty()) {
        return;
    }
    // Only a name without any extension gets one: "list" becomes "list.pdf", while "list.txt" is
    // kept.
    if (QFileInfo(name).suffix().isEmpty()) {
        name += u".pdf"_s;
    }
    runOutput(u"Saving Report"_s, "Save as PDF",
              [document = m_document, path = toStd(name)](ProcessControl& control, std::string& error) {
                  control.setTotal(static_cast<std::int64_t>(document->pageCount()));
                  // Tells a cancel apart from a failure. Both make the job return false, but only
                  // a failure brings a text to show.
                  bool stopped = false;
                  const auto failure = paint::writeReportPdf(
                      *document, control.session(), path,
                      [&control](std::size_t pages) {
                          control.advance(static_cast<std::int64_t>(pages) - control.done());
                          return !control.cancelled();
                      },
                      &stopped);
                  if (failure) {
                      error = *failure;
                  }
                  return !failure && !stopped;
              });
}

// Runs a job behind a progress window. The caption is kept as a bare pointer until the job has
// ended, so it must be a string that lasts, such as a literal.
void ReportPreview::runOutput(const QString& title, const char* errorCaption, Output output) {
    auto* progress = new ProcessWindow(context(), procedure(), title);
    progress->setRemembersPosition(false);
    progress->setCaller(this);
    // Success and error text, written by the job and read by the continuation. Both run on after
    // this function's locals are gone, so they share ownership.
    auto result = std::make_shared<std::pair<bool, std::string>>(false, std::string());
    progress->setContinuation(
        [window = QPointer<ReportPreview>(this), result, errorCaption](shell::Response, std::int64_t) {
            // The preview can be gone by the time the job ends; then nobody is left to be told.
            if (!window) {
                return;
            }
            // The preview, not whatever window the frame activates when the progress window has gone, keeps
            // the focus.
            QTimer::singleShot(0, window, [window] {
                // Runs from the event loop, with the preview as the timer's context: if the
                // preview is destroyed first, the call is dropped.
                qv::gui::activateWindow(window->frameWindow());
                window->m_scroll->setFocus();
            });
            if (!result->second.empty()) {
                window->context().errors().show({.caption = errorCaption, .text = result->second});
            }
            Q_EMIT window->outputEnded(result->first);
        });
    // Started last, once the caller and the continuation are in place.
    progress->run([output = std::move(output), result](ProcessControl& control) {
        result->first = output(control, result->second);
    });
}

} // namespace qv::gui
