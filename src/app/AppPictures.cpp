/*
 * Paints the pictures with QPainter on transparent pixmaps and hands them back by value, with no
 * image files and no cache, so a caller that needs one often should keep it. Each painter starts
 * from blank(), which makes the pixmap large enough for the screen scale, so the drawing code
 * works in unscaled coordinates throughout. Layers go on from back to front, and a later shape
 * covers an earlier one, so the order of the draw calls matters. The battery and the logo share
 * one bolt outline, stretched to the box each gives it.
 */
#include "AppPictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>

namespace AppPictures {

namespace {

// The pixmap holds size times the ratio in real pixels: 20 x 20 at ratio 2 gives 40 x 40. Setting
// the ratio lets a painter still use 0 to 20. The fill is needed because a new pixmap's contents
// are undefined.
QPixmap blank(const QSize &size, qreal devicePixelRatio) {
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A lightning bolt inside box, pointing down.
QPolygonF bolt(const QRectF &box) {
    // Turns fractions of the box into points, (0, 0) being its top left and (1, 1) its bottom
    // right, so the bolt takes on the box's proportions.
    const auto at = [&box](double x, double y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    return QPolygonF({at(0.62, 0.0), at(0.10, 0.56), at(0.46, 0.56), at(0.34, 1.0), at(0.90, 0.40),
                      at(0.54, 0.40), at(0.62, 0.0)});
}

} // namespace

QPixmap battery(const QSize &size, qreal devicePixelRatio) {
    QPixmap pixmap = blank(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));

    QLinearGradient sky(area.topLeft(), area.bottomRight());
    sky.setColorAt(0.0, QColor(0x16, 0x21, 0x34));
    sky.setColorAt(0.6, QColor(0x1d, 0x3b, 0x52));
    sky.setColorAt(1.0, QColor(0x17, 0x6d, 0x78));
    painter.fillRect(area, sky);

    const double bodyHeight = area.height() * 0.56;
    // The width follows the height unless the area is too narrow. In 300 x 80 the body is 44.8
    // high and min(186, 129.92) = 129.92 wide; in 150 x 80 the area limits it to 93.
    const double bodyWidth = std::min(area.width() * 0.62, bodyHeight * 2.9);
    // The shift by 6 is half the terminal's width of 12, so body and terminal together are centred
    // in the area.
    const QRectF body(area.center().x() - bodyWidth / 2 - 6, area.center().y() - bodyHeight / 2,
                      bodyWidth, bodyHeight);
    const QRectF terminal(body.right(), body.center().y() - bodyHeight * 0.2, 12, bodyHeight * 0.4);

    // Soft shadow first, so the battery floats above the band.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawRoundedRect(body.translated(3, 4), 10, 10);

    QLinearGradient casing(body.topLeft(), body.bottomLeft());
    casing.setColorAt(0.0, QColor(0xe9, 0xee, 0xf2));
    casing.setColorAt(0.5, QColor(0xb4, 0xbf, 0xc9));
    casing.setColorAt(1.0, QColor(0x7d, 0x89, 0x96));
    painter.setBrush(casing);
    painter.setPen(QPen(QColor(0x0e, 0x14, 0x1c), 1.5));
    // The terminal goes first so that the body's outline is drawn over the edge where they meet.
    painter.drawRoundedRect(terminal, 3, 3);
    painter.drawRoundedRect(body, 10, 10);

    // Four cells, three of them charged, with the last one glowing as it fills.
    const QRectF inner = body.adjusted(7, 7, -7, -7);
    painter.setBrush(QColor(0x12, 0x1a, 0x24));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(inner, 6, 6);
    const int cells = 4;
    const double gap = 4;
    // Four cells need five gaps, counting both ends. An inner width of 116 leaves (116 - 20) / 4 =
    // 24 for each cell.
    const double cellWidth = (inner.width() - gap * (cells + 1)) / cells;
    for (int i = 0; i < cells; ++i) {
        const QRectF cell(inner.left() + gap + i * (cellWidth + gap), inner.top() + gap, cellWidth,
                          inner.height() - 2 * gap);
        QLinearGradient charge(cell.topLeft(), cell.bottomLeft());
        const QColor colour = i < 3 ? QColor(0x35, 0xd0, 0x6a) : QColor(0x2b, 0xc9, 0xc9);
        charge.setColorAt(0.0, colour.lighter(140));
        charge.setColorAt(1.0, colour.darker(130));
        // The gradient serves the first three cells; the last gets a flat, translucent colour that
        // lets the dark interior show through.
        painter.setBrush(i < 3 ? QBrush(charge) : QBrush(QColor(0x2b, 0xc9, 0xc9, 90)));
        painter.drawRoundedRect(cell, 3, 3);
    }

    // The box is centred on the body and 1.24 times as high, so the bolt sticks out by 12% of the
    // body height above and below.
    const QRectF boltBox(body.center().x() - bodyHeight * 0.26, body.top() - bodyHeight * 0.12,
                         bodyHeight * 0.52, bodyHeight * 1.24);
    painter.setPen(QPen(QColor(0x3a, 0x2a, 0x00), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient spark(boltBox.topLeft(), boltBox.bottomLeft());
    spark.setColorAt(0.0, QColor(0xff, 0xf4, 0x9c));
    spark.setColorAt(1.0, QColor(0xff, 0xb3, 0x1a));
    painter.setBrush(spark);
    painter.drawPolygon(bolt(boltBox));
    return pixmap;
}

QPixmap helpLogo(qreal devicePixelRatio) {
    const QSize size(225, 33);
    QPixmap pixmap = blank(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));

    QLinearGradient plate(area.topLeft(), area.topRight());
    plate.setColorAt(0.0, QColor(0x12, 0x8c, 0x93));
    plate.setColorAt(1.0, QColor(0x1c, 0x2c, 0x44));
    painter.setPen(Qt::NoPen);
    painter.setBrush(plate);
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    // A margin of 4 on either side of the 25 high badge fills the plate's height of 33. The badge
    // ends at x = 29, clear of the text starting at 38.
    const QRectF badge(4, 4, 25, 25);
    painter.setBrush(QColor(0x0c, 0x16, 0x22));
    painter.setPen(QPen(QColor(0x5f, 0xe6, 0xe6), 1.5));
    painter.drawEllipse(badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xd4, 0x3b));
    painter.drawPolygon(bolt(badge.adjusted(6, 4, -6, -4)));

    QFont font;
    font.setFamilies({QStringLiteral("Source Sans Pro"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(20);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    painter.setFont(font);
    painter.setPen(QColor(0xe8, 0xfb, 0xfb));
    painter.drawText(area.adjusted(38, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("VELMORA"));
    font.setPixelSize(9);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    // The painter keeps its own copy of the font, so the smaller size takes effect only once it is
    // set again.
    painter.setFont(font);
    painter.setPen(QColor(0x9f, 0xe8, 0xea));
    painter.drawText(area.adjusted(0, 0, -8, -3), Qt::AlignBottom | Qt::AlignRight,
                     QStringLiteral("CHARGING"));
    return pixmap;
}

QIcon closeIcon() {
    QIcon icon;
    // Two scales times two modes make four pixmaps; QIcon chooses among them by the screen scale
    // and the button's state.
    for (const qreal ratio : {1.0, 2.0}) {
        for (const auto mode : {QIcon::Normal, QIcon::Active}) {
            QPixmap pixmap = blank(QSize(20, 20), ratio);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF disc(1, 1, 18, 18);
            // The focal point (7, 7) lies up and left of the centre (10, 10), which puts the light
            // spot there and makes the disc look domed.
            QRadialGradient fill(disc.center(), 9, disc.topLeft() + QPointF(6, 6));
            const QColor base =
                mode == QIcon::Active ? QColor(0xe0, 0x4a, 0x3f) : QColor(0x1f, 0x9e, 0xa6);
            fill.setColorAt(0.0, base.lighter(140));
            fill.setColorAt(1.0, base.darker(120));
            painter.setPen(QPen(QColor(0x0c, 0x16, 0x22), 1));
            painter.setBrush(fill);
            painter.drawEllipse(disc);
            painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
            painter.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
            // The painter must let go of the pixmap before the icon takes it, as a pixmap should
            // not be copied while it is being painted on.
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

} // namespace AppPictures
