#include "ReportsTestContext.h"
#include "gui/reports/ReportPreview.h"
#include "gui/shell/Icons.h"
#include "reports/ReportDocument.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// Of the blocks of 2 by 2 pixels that hold ink, the share whose pixels differ: none in a picture
// enlarged twice from a smaller one, where each block is one pixel of it.
double inkedBlocksWithDetail(const QImage& image) {
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    int inked = 0;
    int detailed = 0;
    for (int y = 0; y + 1 < source.height(); y += 2) {
        const auto* top = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const auto* bottom = reinterpret_cast<const QRgb*>(source.constScanLine(y + 1));
        for (int x = 0; x + 1 < source.width(); x += 2) {
            const QRgb block[] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
            if (std::all_of(std::begin(block), std::end(block),
                            [](QRgb pixel) { return qGray(pixel) > 250; })) {
                continue;
            }
            ++inked;
            detailed += std::any_of(std::begin(block), std::end(block),
                                    [&](QRgb pixel) { return pixel != block[0]; });
        }
    }
    return inked == 0 ? 0 : double(detailed) / inked;
}

} // namespace

// The windows on a screen scaled by QT_SCALE_FACTOR (this test runs at 2 and at 1.5): pictures
// and report pages are drawn in the screen's own pixels, not enlarged from smaller ones.
class TestScaledScreen final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(qApp->devicePixelRatio() > 1.2, "run with QT_SCALE_FACTOR=2 or 1.5"); }
    void init() { m_reports.emplace(); }
    void cleanup() { m_reports.reset(); }

    void picturesAreDrawnForTheScreen() {
        const qreal ratio = qApp->devicePixelRatio();
        const QSize device = (QSizeF(24, 24) * ratio).toSize();
        for (const auto& icon : {gui::icons::program(), gui::icons::globe(), gui::icons::query(),
                                 gui::icons::resetQuery(), gui::icons::print(), gui::icons::check()}) {
            const QPixmap pixmap = icon.pixmap(QSize(24, 24), ratio);
            QCOMPARE(pixmap.size(), device);
            QCOMPARE(pixmap.devicePixelRatio(), ratio);
        }
        for (const auto& pixmap :
             {gui::icons::wrench(QSize(64, 64), ratio), gui::icons::logo(QSize(300, 90), ratio)}) {
            QCOMPARE(pixmap.devicePixelRatio(), ratio);
        }
    }

    void reportPageIsPaintedForTheScreen() {
        if (qApp->devicePixelRatio() != 2) {
            QSKIP("the check of the page's pixels needs a screen scaled by 2");
        }
        test::addLocations(m_reports->session, 40);
        m_reports->test.context().openProcedure("PrintURL:K_Location");
        QTRY_VERIFY(m_reports->host.window<gui::ReportPreview>() != nullptr);
        auto* page = m_reports->host.window<gui::ReportPreview>()->findChild<QWidget*>(u"page"_s);
        QVERIFY(page != nullptr);
        const QImage shown = page->grab().toImage();
        QCOMPARE(shown.devicePixelRatio(), qApp->devicePixelRatio());
        // The top of the page, where the title and the first rows are.
        const QImage text = shown.copy(QRect(QPoint(40, 40), QSize(shown.width() - 80, shown.height() / 3)));
        QVERIFY2(inkedBlocksWithDetail(text) > 0.3, qPrintable(QString::number(inkedBlocksWithDetail(text))));
    }

private:
    std::optional<test::ReportsTestContext> m_reports;
};

QTEST_MAIN(TestScaledScreen)
#include "TestScaledScreen.moc"
