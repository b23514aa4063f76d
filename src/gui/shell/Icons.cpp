/*
 * Builds the pictures from small drawing functions. An icon function hands its lambda either to
 * painted(), which wraps it in an icon engine, or to themed(), which uses it only when the icon
 * theme lacks the name. The lambda runs later, when Qt asks the engine for a picture, and works in
 * 24 by 24 units whatever the real size. The shared draw helpers fill the box they are given and
 * leave their own pen and brush set, so a caller sets its own afterwards. wrench() and logo() skip
 * the engine and render at once into a pixmap for a given device pixel ratio.
 */
#include "gui/shell/Icons.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOption>

#include <functional>

using namespace Qt::StringLiterals;

namespace qv::gui::icons {
namespace {

using Painter = std::function<void(QPainter&)>;

// Every picture is drawn on a 24 by 24 grid and scaled to the size asked for.
class PaintedIconEngine final : public QIconEngine {
public:
    explicit PaintedIconEngine(Painter painter)
        : m_painter(std::move(painter)) {}

    // Mode and state are ignored here; only pixmap() gives a disabled icon its look. Width and
    // height scale separately, so a 48 by 24 rectangle gets factors 2 and 1 and stretches the
    // picture.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The move comes before the scaling because the rectangle is in the caller's units. The
        // other way round, a left edge at 10 with a factor of 2 would land at 20.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 24.0, rect.height() / 24.0);
        m_painter(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without this the parts the picture leaves bare
        // would show garbage.
        image.fill(Qt::transparent);
        {
            // The inner block destroys this painter, and so ends the painting, before the image is
            // turned into a pixmap.
            QPainter painter(&image);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        auto pixmap = QPixmap::fromImage(image);
        // The style and palette belong to the application object; without one the normal picture
        // is returned even for a disabled icon.
        if (mode == QIcon::Disabled && qApp != nullptr) {
            QStyleOption option;
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
        }
        return pixmap;
    }

    // The copy gets its own drawing function, so either engine can be destroyed without touching
    // the other.
    QIconEngine* clone() const override { return new PaintedIconEngine(m_painter); }
    QString key() const override { return u"qv.painted"_s; }

private:
    // Held by value, so whatever a lambda captures by value lives as long as the engine.
    Painter m_painter;
};

// The QIcon takes ownership of the engine and deletes it.
QIcon painted(Painter painter) {
    return QIcon(new PaintedIconEngine(std::move(painter)));
}

// The choice is made once, when the icon is created: an icon that fell back to the drawing keeps
// it even if a later theme has the name.
QIcon themed(const QString& name, Painter fallback) {
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    return painted(std::move(fallback));
}

// Round caps reach half the pen width past the end points, so a stroke needs that much room: the
// red cross, 3.2 wide between 6 and 18, really covers 4.4 to 19.6.
QPen pen(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// QColor needs no application object, so these can be built before main() runs.
const QColor ink(0x2b, 0x33, 0x3d);
const QColor sea(0x2f, 0x7f, 0xd0);
const QColor land(0x4c, 0xaf, 0x50);
const QColor ribbon(0xd9, 0x3a, 0x32);
const QColor paper(0xfa, 0xfa, 0xf5);
const QColor steel(0x8a, 0x96, 0xa3);

// Expects a square box: the shading and the land take all their measures from the width.
void drawGlobe(QPainter& p, const QRectF& box) {
    // The light falls from the upper left. For a box at (2, 2) and 20 wide, the centre of the
    // shading is (8, 8) and its radius 14; the rim beyond that keeps the dark end colour.
    QRadialGradient shade(box.center() - QPointF(box.width() / 5, box.height() / 5), box.width() * 0.7);
    shade.setColorAt(0, sea.lighter(140));
    shade.setColorAt(1, sea.darker(115));
    p.setPen(pen(sea.darker(150), 1.0));
    p.setBrush(shade);
    p.drawEllipse(box);
    // Two continents, simply shaped.
    QPainterPath continents;
    const qreal x = box.x();
    const qreal y = box.y();
    // The land has its own grid of 20 units across the box. In a box 15 wide a unit is 0.75, so
    // the first point lies 3 right of the box's left edge.
    const qreal s = box.width() / 20.0;
    continents.moveTo(x + 4 * s, y + 5 * s);
    continents.cubicTo(x + 8 * s, y + 2 * s, x + 11 * s, y + 5 * s, x + 9 * s, y + 8 * s);
    continents.cubicTo(x + 7 * s, y + 11 * s, x + 8 * s, y + 14 * s, x + 6 * s, y + 15 * s);
    continents.cubicTo(x + 3 * s, y + 13 * s, x + 2 * s, y + 8 * s, x + 4 * s, y + 5 * s);
    // Starts a separate outline. The first continent already ended on its starting point (4, 5);
    // this one stops at (12, 14) and needs closeSubpath() to get back to (12, 10).
    continents.moveTo(x + 12 * s, y + 10 * s);
    continents.cubicTo(x + 15 * s, y + 8 * s, x + 18 * s, y + 10 * s, x + 17 * s, y + 13 * s);
    continents.cubicTo(x + 16 * s, y + 17 * s, x + 13 * s, y + 17 * s, x + 12 * s, y + 14 * s);
    continents.closeSubpath();
    // Keeps the clip to this block. Left in place, it would cut off the ribbon or arrow that
    // callers draw across the globe's edge.
    p.save();
    QPainterPath clip;
    clip.addEllipse(box);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(land);
    p.drawPath(continents);
    p.setPen(pen(QColor(255, 255, 255, 110), 0.7));
    p.setBrush(Qt::NoBrush);
    // A meridian: taking 30 percent off both sides leaves an ellipse 40 percent as wide, 8 units
    // in a box of 20.
    p.drawEllipse(box.adjusted(box.width() * 0.3, 0, -box.width() * 0.3, 0));
    p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    p.restore();
}

void drawRibbon(QPainter& p, const QRectF& box) {
    QPainterPath path;
    path.moveTo(box.topLeft());
    path.lineTo(box.topRight());
    path.lineTo(box.bottomRight());
    // The notch of the swallow tail, 28 percent of the height above the lower corners: 3.92 units
    // for a ribbon 14 high.
    path.lineTo(box.center().x(), box.bottom() - box.height() * 0.28);
    path.lineTo(box.bottomLeft());
    path.closeSubpath();
    p.setPen(pen(ribbon.darker(140), 0.9));
    p.setBrush(ribbon);
    p.drawPath(path);
}

void drawPage(QPainter& p, const QRectF& box) {
    p.setPen(pen(ink, 1.0));
    p.setBrush(paper);
    p.drawRoundedRect(box, 1.2, 1.2);
    p.setPen(pen(steel, 0.9));
    // The number of text lines follows from the height. A page from 1.5 to 10.5 gets lines at 4.5
    // and 7, as the next, at 9.5, is past the limit of 9.
    for (qreal line = box.top() + 3; line < box.bottom() - 1.5; line += 2.5) {
        p.drawLine(QPointF(box.left() + 2, line), QPointF(box.right() - 2, line));
    }
}

// The box holds the middle of the stroke, so half the width sticks out. In a box at (4, 5) of 16
// by 14 the mark runs from (4, 12.7) down to (10.08, 19) and up to (20, 5).
void drawCheckMark(QPainter& p, const QRectF& box, qreal width) {
    QPainterPath mark;
    mark.moveTo(box.left(), box.top() + box.height() * 0.55);
    mark.lineTo(box.left() + box.width() * 0.38, box.bottom());
    mark.lineTo(box.right(), box.top());
    p.setPen(pen(QColor(0x2e, 0x9d, 0x3c), width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
}

} // namespace

QIcon program() {
    return painted([](QPainter& p) {
        drawGlobe(p, QRectF(1.5, 3.5, 19, 19));
        // Drawn second so that it lies over the globe, which reaches to 20.5 while the ribbon
        // starts at 14.
        drawRibbon(p, QRectF(14, 0.8, 8, 14));
    });
}

QIcon globe() {
    return painted([](QPainter& p) { drawGlobe(p, QRectF(2, 2, 20, 20)); });
}

QIcon glasses() {
    return painted([](QPainter& p) {
        p.setPen(pen(ink, 1.8));
        p.setBrush(QColor(0xcf, 0xe8, 0xfa));
        p.drawEllipse(QRectF(2, 9, 8.5, 8));
        p.drawEllipse(QRectF(13.5, 9, 8.5, 8));
        // drawPath() fills open paths too, so with the lens brush still set the area under the
        // bridge would be coloured. The bridge joins the lens edges at 10.5 and 13.5.
        p.setBrush(Qt::NoBrush);
        QPainterPath bridge;
        bridge.moveTo(10.5, 12);
        bridge.quadTo(12, 10, 13.5, 12);
        p.drawPath(bridge);
        p.drawLine(QPointF(2.3, 11.5), QPointF(1, 7.5));
        p.drawLine(QPointF(21.7, 11.5), QPointF(23, 7.5));
        p.setPen(pen(Qt::white, 1.2));
        p.drawLine(QPointF(4.5, 11.5), QPointF(6, 10.8));
        p.drawLine(QPointF(16, 11.5), QPointF(17.5, 10.8));
    });
}

QIcon testLink() {
    return painted([](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(steel.darker(130), 2.4));
        p.save();
        // Moving first makes (9, 12) the point the chain turns about. Both links then lie along
        // one line, overlapping from 0 to 3, and the negative angle lifts the right end.
        p.translate(9, 12);
        p.rotate(-40);
        p.drawRoundedRect(QRectF(-7, -3, 10, 6), 3, 3);
        p.drawRoundedRect(QRectF(0, -3, 10, 6), 3, 3);
        // Back to the upright grid, or the check mark would be tilted with the chain.
        p.restore();
        drawCheckMark(p, QRectF(12, 12, 10, 9), 2.6);
    });
}

QIcon query() {
    return themed(u"edit-find"_s, [](QPainter& p) {
        drawPage(p, QRectF(8, 2, 13, 18));
        p.setPen(pen(QColor(0x7a, 0x55, 0x30), 2.6));
        // The handle goes first so that the rim of the lens covers its rounded upper end.
        p.drawLine(QPointF(5.5, 15.5), QPointF(2, 21.5));
        p.setPen(pen(ink, 1.6));
        p.setBrush(QColor(0xbf, 0xe0, 0xff, 220));
        p.drawEllipse(QRectF(3, 5, 10, 10));
    });
}

QIcon resetQuery() {
    return themed(u"view-refresh"_s, [](QPainter& p) {
        // Two arrows chasing each other round a circle.
        const QRectF circle(4, 4, 16, 16);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(land.darker(130), 2.4));
        // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock. The
        // arcs run from 30 to 170 and from 210 to 350 degrees, leaving gaps at the left and right
        // for the arrow heads.
        p.drawArc(circle, 30 * 16, 140 * 16);
        p.drawArc(circle, 210 * 16, 140 * 16);
        p.setPen(pen(land.darker(130), 1.0));
        p.setBrush(land.darker(130));
        p.drawPolygon(QPolygonF({QPointF(1.5, 10), QPointF(7.5, 10), QPointF(4.5, 14.5)}));
        p.drawPolygon(QPolygonF({QPointF(22.5, 14), QPointF(16.5, 14), QPointF(19.5, 9.5)}));
    });
}

QIcon cut() {
    return themed(u"edit-cut"_s, [](QPainter& p) {
        p.setPen(pen(steel.darker(140), 1.8));
        // The blades cross, each ending at the rim of the ring on the other side: this one starts
        // at x 8 and meets the right ring.
        p.drawLine(QPointF(8, 2), QPointF(15.5, 15));
        p.drawLine(QPointF(16, 2), QPointF(8.5, 15));
        p.setPen(pen(ribbon.darker(110), 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3.5, 14.5, 6, 6));
        p.drawEllipse(QRectF(14.5, 14.5, 6, 6));
    });
}

QIcon copy() {
    return themed(u"edit-copy"_s, [](QPainter& p) {
        drawPage(p, QRectF(3, 2, 12, 15));
        // The front page is filled with an opaque colour, so it has to come second to hide the
        // corner of the one behind.
        drawPage(p, QRectF(9, 7, 12, 15));
    });
}

QIcon paste() {
    return themed(u"edit-paste"_s, [](QPainter& p) {
        p.setPen(pen(QColor(0x7a, 0x55, 0x30), 1.0));
        p.setBrush(QColor(0xc8, 0x93, 0x55));
        p.drawRoundedRect(QRectF(3, 3.5, 15, 18), 1.5, 1.5);
        p.setBrush(steel);
        p.drawRoundedRect(QRectF(7, 1.5, 7, 4), 1, 1);
        drawPage(p, QRectF(10, 9, 11, 13));
    });
}

QIcon print() {
    return themed(u"document-print"_s, [](QPainter& p) {
        drawPage(p, QRectF(6, 1.5, 12, 9));
        p.setPen(pen(ink, 1.0));
        p.setBrush(QColor(0xb8, 0xc0, 0xc8));
        p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
        p.setBrush(paper);
        // The printed sheet lies over the body, which ends at 18, and hangs out 4 units below it.
        p.drawRect(QRectF(6, 15, 12, 7));
        p.setBrush(QColor(0x3c, 0xb0, 0x4a));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(17.5, 11, 2, 2));
    });
}

QPixmap wrench(const QSize& size, qreal devicePixelRatio) {
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that drawing is in logical units. A size of 24 by 24 at
    // ratio 2 gives 48 by 48 pixels, yet the scale below stays 1.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / 24.0, size.height() / 24.0);
    QPainterPath head;
    head.addEllipse(QPointF(16.5, 7.5), 5.5, 5.5);
    QPainterPath jaw;
    jaw.addRect(QRectF(15, 0, 3.2, 8));
    QPainterPath handle;
    handle.moveTo(14.0, 8.5);
    handle.lineTo(3.0, 19.5);
    handle.lineTo(5.0, 21.5);
    handle.lineTo(16.0, 10.5);
    handle.closeSubpath();
    // One united outline leaves no seam where handle and head meet. The shifted jaw covers x 13.4
    // to 16.6 down to y 6.4, which opens the head at its top.
    QPainterPath shape = head.united(handle).subtracted(jaw.translated(-1.6, -1.6));
    QLinearGradient metal(0, 0, 24, 24);
    metal.setColorAt(0, steel.lighter(140));
    metal.setColorAt(1, steel.darker(120));
    p.setPen(pen(ink, 0.8));
    p.setBrush(metal);
    p.drawPath(shape);
    return QPixmap::fromImage(image);
}

QIcon gearWrench() {
    return painted([](QPainter& p) {
        QPainterPath gear;
        const QPointF centre(10, 10);
        for (int tooth = 0; tooth < 8; ++tooth) {
            QPainterPath square;
            square.addRect(QRectF(-1.6, -9, 3.2, 4));
            QTransform turn;
            // QTransform applies the last call first: a tooth is turned about the origin, then
            // moved to the centre. Tooth 2, turned by 90 degrees, ends up at x 15 to 19.
            turn.translate(centre.x(), centre.y());
            turn.rotate(tooth * 45.0);
            gear = gear.united(turn.map(square));
        }
        QPainterPath body;
        body.addEllipse(centre, 6.3, 6.3);
        QPainterPath hole;
        hole.addEllipse(centre, 2.4, 2.4);
        // The body's radius of 6.3 overlaps the teeth, which begin 5 from the centre, so they
        // fuse. The hole is cut last because the body would fill it again.
        gear = gear.united(body).subtracted(hole);
        p.setPen(pen(ink, 0.8));
        p.setBrush(QColor(0xe0, 0xa8, 0x30));
        p.drawPath(gear);
        p.setPen(pen(ink, 0.8));
        p.setBrush(steel.lighter(130));
        QPainterPath handle;
        handle.moveTo(13, 15);
        handle.lineTo(20.5, 22.5);
        handle.lineTo(22.5, 20.5);
        handle.lineTo(15, 13);
        handle.closeSubpath();
        p.drawPath(handle);
    });
}

QIcon bell() {
    return painted([](QPainter& p) {
        QPainterPath shape;
        shape.moveTo(4, 18);
        shape.cubicTo(6, 16, 6, 13, 6, 10);
        shape.cubicTo(6, 5.5, 9, 3.5, 12, 3.5);
        shape.cubicTo(15, 3.5, 18, 5.5, 18, 10);
        shape.cubicTo(18, 13, 18, 16, 20, 18);
        shape.closeSubpath();
        // The gradient spans the whole grid rather than one shape, so dome, clapper and knob share
        // the same shading.
        QLinearGradient gold(0, 0, 24, 0);
        gold.setColorAt(0, QColor(0xf5, 0xc8, 0x42));
        gold.setColorAt(1, QColor(0xc9, 0x8f, 0x16));
        p.setPen(pen(QColor(0x8a, 0x60, 0x10), 1.0));
        p.setBrush(gold);
        p.drawPath(shape);
        p.drawEllipse(QRectF(10, 18, 4, 4));
        p.drawEllipse(QRectF(11, 1.5, 2, 2));
    });
}

QIcon check() {
    return painted([](QPainter& p) { drawCheckMark(p, QRectF(4, 5, 16, 14), 3.2); });
}

QIcon redCross() {
    return painted([](QPainter& p) {
        p.setPen(pen(QColor(0xd3, 0x2f, 0x2f), 3.2));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon blank() {
    // Not a null icon: it yields fully transparent pixmaps of the size asked for, so it can hold a
    // place where others show a picture.
    return painted([](QPainter&) {});
}

QIcon grabUrl() {
    return painted([](QPainter& p) {
        drawGlobe(p, QRectF(1, 1, 15, 15));
        p.setPen(pen(ink, 1.0));
        p.setBrush(QColor(0xf5, 0xc8, 0x42));
        QPainterPath arrow;
        // The tip of the pointer, placed well inside the globe so that it points at it.
        arrow.moveTo(12, 12);
        arrow.lineTo(22, 16);
        arrow.lineTo(18, 17.5);
        arrow.lineTo(22, 21.5);
        arrow.lineTo(20.5, 23);
        arrow.lineTo(16.5, 19);
        arrow.lineTo(15, 22.5);
        arrow.closeSubpath();
        p.drawPath(arrow);
    });
}

QIcon restoreWindow() {
    return themed(u"view-restore"_s, [](QPainter& p) {
        p.setPen(pen(ink, 1.2));
        p.setBrush(paper);
        p.drawRect(QRectF(3, 6, 16, 14));
        p.setBrush(sea);
        p.drawRect(QRectF(3, 6, 16, 3.5));
        p.setPen(pen(land.darker(130), 2.2));
        // The shaft starts inside the window and leaves it at the right; the other two strokes
        // form the head at its end, (22, 3).
        p.drawLine(QPointF(17, 14), QPointF(22, 3));
        p.drawLine(QPointF(22, 3), QPointF(17.5, 4.5));
        p.drawLine(QPointF(22, 3), QPointF(22.5, 7.5));
    });
}

QIcon help() {
    return themed(u"help-contents"_s, [](QPainter& p) {
        p.setPen(pen(sea.darker(150), 1.0));
        p.setBrush(sea);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        QFont font = QApplication::font();
        font.setBold(true);
        // A pixel here is a grid unit, so the mark grows with the icon: 30 pixels in an icon of
        // 48.
        font.setPixelSize(15);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, u"?"_s);
    });
}

QIcon exit() {
    return themed(u"application-exit"_s, [](QPainter& p) {
        p.setPen(pen(QColor(0x7a, 0x55, 0x30), 1.0));
        p.setBrush(QColor(0xc8, 0x93, 0x55));
        p.drawRect(QRectF(4, 2, 11, 20));
        p.setBrush(ink);
        p.drawEllipse(QRectF(11.5, 11, 2, 2));
        p.setPen(pen(ribbon, 2.2));
        p.drawLine(QPointF(14, 12), QPointF(22, 12));
        p.drawLine(QPointF(22, 12), QPointF(19, 9));
        p.drawLine(QPointF(22, 12), QPointF(19, 15));
    });
}

QPixmap logo(const QSize& size, qreal devicePixelRatio) {
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(0, 0, size.width(), size.height());
    QLinearGradient sky(area.topLeft(), area.bottomRight());
    sky.setColorAt(0, QColor(0x12, 0x3a, 0x66));
    sky.setColorAt(1, QColor(0x2f, 0x7f, 0xd0));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(area, 8, 8);
    const qreal globeSize = area.height() * 0.72;
    // The margin of 14 percent above, below and to the left goes with the 72 percent of the globe
    // to make the full height; at height 100 the globe spans 14 to 86.
    const QRectF globeBox(area.height() * 0.14, area.height() * 0.14, globeSize, globeSize);
    drawGlobe(p, globeBox);
    drawRibbon(p, QRectF(globeBox.right() - globeSize * 0.3, globeBox.top() - globeSize * 0.1,
                         globeSize * 0.32, globeSize * 0.55));
    // In a logo of 300 by 100 the text begins at 98 and is 190 wide, which leaves 12 free at the
    // right.
    const QRectF text(globeBox.right() + area.height() * 0.12, 0,
                      area.width() - globeBox.right() - area.height() * 0.24, area.height());
    const QString name = u"Quorvane Pro"_s;
    QFont title = QApplication::font();
    title.setBold(true);
    // As large as the height allows, and no wider than the space beside the globe.
    for (int pixels = static_cast<int>(area.height() * 0.28); pixels > 6; --pixels) {
        title.setPixelSize(pixels);
        if (QFontMetricsF(title).horizontalAdvance(name) <= text.width()) {
            break;
        }
    }
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
    return QPixmap::fromImage(image);
}

} // namespace qv::gui::icons
