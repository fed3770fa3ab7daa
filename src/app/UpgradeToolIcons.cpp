/*
 * Draws the tool icons in code. Each paint function draws one picture in 16 x 16 coordinates on a
 * painter that paintImage sets up over a transparent image. greyed derives the disabled look from
 * a finished pixmap. makeImageList runs them all and fixes the order by which the images are
 * indexed.
 */
#include "UpgradeToolIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace UpgradeToolIcons {

namespace {

using Painter = std::function<void(QPainter &)>;

QPixmap paintImage(const Painter &paint) {
    QImage image(ImageSize, ImageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show wherever nothing is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return QPixmap::fromImage(image);
}

// The greyed twin of an image: its luminance, lifted towards white, at reduced opacity, the
// way a disabled tool bar image reads.
QPixmap greyed(const QPixmap &source) {
    // Non-premultiplied pixels, so colour and alpha can be changed independently.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Black becomes 96 and white 96 + 159 = 255, so the result stays within a byte. An
            // opaque pixel gets alpha 191; a fully transparent one stays transparent.
            const int grey = 96 + qGray(line[x]) * 5 / 8;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 4);
        }
    }
    return QPixmap::fromImage(image);
}

void paintFolder(QPainter &p) {
    const QColor outline(0x80, 0x5A, 0x00);
    p.setPen(QPen(outline, 1));
    // Back of the folder with its tab.
    QPainterPath back;
    // Half coordinates put the one-pixel outline on pixel centres, which keeps straight edges
    // sharp under antialiasing.
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(7.5, 4.5);
    back.lineTo(13.5, 4.5);
    back.lineTo(13.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.setBrush(QColor(0xE8, 0xB4, 0x30));
    p.drawPath(back);
    // The open front flap, tilted towards the viewer.
    QPolygonF front;
    front << QPointF(1.5, 13.5) << QPointF(4.0, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5);
    p.setBrush(QColor(0xFF, 0xD8, 0x60));
    p.drawPolygon(front);
}

void paintDoor(QPainter &p) {
    // Frame and the door standing open into the room.
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawRect(QRectF(2.5, 1.5, 8, 13));
    QPolygonF leaf;
    // The leaf shares the frame's left edge at x = 2.5 as its hinge and reaches down to 15.5,
    // below the frame's 14.5.
    leaf << QPointF(2.5, 1.5) << QPointF(7.5, 3.0) << QPointF(7.5, 15.5) << QPointF(2.5, 14.5);
    p.setPen(QPen(QColor(0x5C, 0x32, 0x10), 1));
    p.setBrush(QColor(0xB0, 0x68, 0x28));
    p.drawPolygon(leaf);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xD0, 0x40));
    p.drawEllipse(QPointF(6.3, 9.0), 0.8, 0.8);
    // The way out.
    p.setPen(QPen(QColor(0xC0, 0x10, 0x10), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(9.5, 8.0), QPointF(15.0, 8.0));
    p.drawPolyline(QPolygonF{QPointF(12.5, 5.5), QPointF(15.0, 8.0), QPointF(12.5, 10.5)});
}

void paintCheck(QPainter &p) {
    QPen pen(QColor(0x10, 0x90, 0x20), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawPolyline(QPolygonF{QPointF(2.5, 8.5), QPointF(6.0, 12.5), QPointF(13.5, 3.0)});
}

void paintCross(QPainter &p) {
    QPen pen(QColor(0xD0, 0x18, 0x18), 2.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(3.0, 3.0), QPointF(13.0, 13.0));
    p.drawLine(QPointF(13.0, 3.0), QPointF(3.0, 13.0));
}

void paintChip(QPainter &p) {
    // A DIP package seen from above, with an arrow writing into it.
    p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1));
    // Pins at y = 7.5, 10.5 and 13.5 end at x = 3.5 and 12.5, the sides of the body.
    for (int i = 0; i < 3; ++i) {
        const double y = 7.5 + i * 3;
        p.drawLine(QPointF(1.0, y), QPointF(3.5, y));
        p.drawLine(QPointF(12.5, y), QPointF(15.0, y));
    }
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1));
    p.setBrush(QColor(0x38, 0x38, 0x40));
    p.drawRoundedRect(QRectF(3.5, 5.5, 9, 10), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawEllipse(QPointF(5.5, 7.5), 0.8, 0.8);
    p.setPen(QPen(QColor(0x10, 0x60, 0xE0), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8.0, 0.8), QPointF(8.0, 10.5));
    p.drawPolyline(QPolygonF{QPointF(5.2, 7.8), QPointF(8.0, 10.8), QPointF(10.8, 7.8)});
}

void paintResetArrow(QPainter &p) {
    QPen pen(QColor(0x10, 0x60, 0xE0), 2.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock: the arc runs
    // from 100 to 390 degrees, which is 30, and leaves a gap of 70 at the upper right.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x60, 0xE0));
    // The head sits on the arc's start near (7, 2.6) and points right into the gap, so the arrow
    // reads as clockwise.
    p.drawPolygon(QPolygonF{QPointF(5.0, 0.5), QPointF(9.8, 2.9), QPointF(5.4, 5.8)});
}

} // namespace

QList<QPixmap> makeImageList() {
    const QPixmap folder = paintImage(paintFolder);
    const QPixmap door = paintImage(paintDoor);
    const QPixmap check = paintImage(paintCheck);
    const QPixmap cross = paintImage(paintCross);
    // The order must match the Image enum: a greyed twin directly follows its original, and the
    // last two images have none.
    return {folder,
            greyed(folder),
            door,
            greyed(door),
            check,
            greyed(check),
            cross,
            greyed(cross),
            paintImage(paintChip),
            paintImage(paintResetArrow)};
}

} // namespace UpgradeToolIcons
