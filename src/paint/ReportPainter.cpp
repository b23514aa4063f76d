/*
 * Turns laid-out report pages into drawing calls, for a painter the caller owns, for a paged
 * device, or for a PDF file. The PDF path sets up a writer and hands it to the paged path, which
 * has the document produce pages one at a time and draws each through the single-page function.
 * Layout positions are in thousandths of an inch and are scaled to the device's dots only when
 * drawn. A stop request travels back as a false result, and the PDF path tells it apart from a
 * failure by its own flag.
 */
#include "paint/ReportPainter.h"

#include "paint/QtTextMeasure.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <memory>

namespace qv::paint {
namespace {

constexpr int PdfDotsPerInch = 1200;

// Fonts and their metrics on the painter's device, set up once per font of a page.
class FontCache final {
public:
    explicit FontCache(QPainter& painter)
        : m_painter(painter) {}

    // Only the latest font is kept, so the returned reference lasts until a call with a different
    // one. The null check covers the first call, when `m_current` is still a default font that
    // could equal the one asked for.
    const QFontMetricsF& use(const reports::ReportFont& font) {
        if (!m_metrics || !(font == m_current)) {
            m_current = font;
            const QFont printed = printFont(font);
            m_painter.setFont(printed);
            m_metrics = std::make_unique<QFontMetricsF>(printed, m_painter.device());
        }
        return *m_metrics;
    }

private:
    QPainter& m_painter;
    reports::ReportFont m_current;
    std::unique_ptr<QFontMetricsF> m_metrics;
};

double lineLeft(const reports::PrintedText& text, const QRectF& box, const QFontMetricsF& metrics,
                const QString& line) {
    if (text.align == reports::TextAlign::Left) {
        return box.left();
    }
    const double width = metrics.horizontalAdvance(line);
    return text.align == reports::TextAlign::Right ? box.right() - width
                                                   : box.left() + (box.width() - width) / 2;
}

} // namespace

void paintReportPage(QPainter& painter, const reports::PrintedPage& page, double dotsPerInch, bool clip) {
    // At 1200 dots an inch the scale is 1.2, so a text 1500 thousandths from the left starts at
    // dot 1800.
    const double scale = dotsPerInch / 1000.0;
    painter.setPen(Qt::black);
    FontCache fonts(painter);
    for (const auto& text : page.texts) {
        if (text.lines.empty()) {
            continue;
        }
        const auto& metrics = fonts.use(text.font);
        const QRectF box(text.left * scale, text.top * scale, text.width * scale, text.height * scale);
        if (clip) {
            painter.setClipRect(box);
        }
        for (std::size_t i = 0; i < text.lines.size(); ++i) {
            // A blank line draws nothing but still counts in `i`, so the lines after it keep their
            // places.
            if (text.lines[i].empty()) {
                continue;
            }
            const QString line = QString::fromStdString(text.lines[i]);
            const double top = (text.top + static_cast<double>(i) * text.lineHeight) * scale;
            // `drawText` takes the baseline, hence the ascent added to the line's top.
            painter.drawText(QPointF(lineLeft(text, box, metrics, line), top + metrics.ascent()), line);
        }
    }
    painter.setClipping(false);
}

bool paintReportPages(QPagedPaintDevice& device, const reports::ReportDocument& document,
                      store::Session& session, const PrintRange& range,
                      const std::function<bool(std::size_t pages)>& keepGoing,
                      const std::function<void()>& abort) {
    QPainter painter(&device);
    if (!painter.isActive()) {
        return false;
    }
    const QtTextMeasure measure;
    const double dotsPerInch = device.logicalDpiX();
    const int copies = std::max(1, range.copies);
    std::size_t painted = 0;
    const auto paint = [&](reports::PrintedPage&& page) {
        for (int copy = 0; copy < (range.collate ? 1 : copies); ++copy) {
            // Asked before `newPage`, so a stop leaves no empty page behind, and `abort` runs
            // while the painter is still active. `painted` counts copies too, not just different
            // pages.
            if (keepGoing && !keepGoing(painted)) {
                if (abort) {
                    abort();
                }
                return false;
            }
            if (painted > 0) {
                device.newPage();
            }
            paintReportPage(painter, page, dotsPerInch);
            ++painted;
        }
        return true;
    };
    // Two copies of pages 1 and 2 come out as 1 2 1 2 when collated, by this loop, and as 1 1 2 2
    // otherwise, by the loop in `paint`. Each collated copy asks the document for its pages again.
    for (int copy = 0; copy < (range.collate ? copies : 1); ++copy) {
        if (!range.lastPageFirst) {
            if (!document.printPages(session, measure, range.first, range.last, paint)) {
                return false;
            }
            continue;
        }
        // The test comes before the decrement, so the unsigned counter can stop at page 0: for
        // pages 0 to 2 it starts at 3 and yields 2, 1, 0.
        for (std::size_t page = range.last + 1; page-- > range.first;) {
            if (!document.printPages(session, measure, page, page, paint)) {
                return false;
            }
        }
    }
    return true;
}

std::optional<std::string> writeReportPdf(const reports::ReportDocument& document, store::Session& session,
                                          const std::string& path,
                                          const std::function<bool(std::size_t pages)>& keepGoing,
                                          bool* stopped) {
    QSaveFile file(QString::fromStdString(path));
    const auto failure = [&path, &file] {
        return "cannot write " + path + ": " + file.errorString().toStdString();
    };
    if (!file.open(QIODevice::WriteOnly)) {
        return failure();
    }
    bool wasStopped = false;
    bool painted = false;
    {
        const auto& layout = document.layout();
        // The writer lives only in this block, so it is finished with the file before the commit
        // or cancel below.
        QPdfWriter writer(&file);
        writer.setPageSize(
            QPageSize(QSizeF(layout.pageWidth / 1000.0, layout.pageHeight / 1000.0), QPageSize::Inch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(PdfDotsPerInch);
        writer.setTitle(QString::fromStdString(layout.title));
        writer.setCreator(QStringLiteral("Quorvane Pro"));
        painted = paintReportPages(writer, document, session, {.first = 0, .last = document.pageCount() - 1},
                                   [&](std::size_t pages) {
                                       // Remembers why painting ended, since `paintReportPages`
                                       // returns false both for a stop and for a failure.
                                       wasStopped = keepGoing && !keepGoing(pages);
                                       return !wasStopped;
                                   });
    }
    if (stopped != nullptr) {
        *stopped = wasStopped;
    }
    if (!painted) {
        file.cancelWriting();
        return wasStopped ? std::nullopt
                          : std::optional<std::string>("the records of the report could not be read");
    }
    if (!file.commit()) {
        return failure();
    }
    return std::nullopt;
}

} // namespace qv::paint
