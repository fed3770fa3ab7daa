/*
 * Keeps an integer position within a range and converts it to and from a y coordinate for painting
 * and mouse input. Every change of position ends in setPosition: the mouse reaches it through
 * positionAt, keys and the wheel through stepBy and moveByUser, which clamps first and adds
 * steppedByUser. setPosition also carries the shown value along, which is stored apart so that it
 * can be set alone.
 */
#include "ColorTrackBar.h"

#include "OwnWidgetsAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kWidth = 41;
constexpr int kHeight = 145;
constexpr int kTrackWidth = 15;
constexpr int kThumbHeight = 9;
constexpr int kPageSteps = 10;
} // namespace

ColorTrackBar::ColorTrackBar(QWidget *parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Repaints the widget as the pointer enters or leaves, which the underMouse highlight in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    installOwnWidgetsAccessibility();
}

void ColorTrackBar::setMinimum(int value) {
    m_minimum = value;
    // The maximum is lifted first, so the range stays ordered and setPosition accepts the new
    // minimum instead of ignoring it.
    m_maximum = std::max(m_maximum, value);
    if (m_position < m_minimum)
        setPosition(m_minimum);
    update();
}

void ColorTrackBar::setMaximum(int value) {
    m_maximum = value;
    m_minimum = std::min(m_minimum, value);
    if (m_position > m_maximum)
        setPosition(m_maximum);
    update();
}

void ColorTrackBar::setPosition(int value) {
    if (value < m_minimum || value > m_maximum || value == m_position)
        return;
    m_position = value;
    update();
    // Updated before the signal, so a positionChanged handler already reads the new shown value. A
    // repeated position returned above and leaves the shown value alone.
    setShownValue(value);
    emit positionChanged(value);
}

void ColorTrackBar::setShownValue(int value) {
    if (value == m_shownValue)
        return;
    m_shownValue = value;
    QAccessibleValueChangeEvent changed(this, value);
    QAccessible::updateAccessibility(&changed);
}

QSize ColorTrackBar::sizeHint() const { return {kWidth, kHeight}; }

// The track leaves half a thumb at each end, so the thumb's centre can reach both limits.
QRect ColorTrackBar::trackRect() const {
    const int x = (width() - kTrackWidth) / 2;
    // 9 / 2 + 2 is 6, so the track runs from y 6 to 138 and the thumb, 4.5 to each side, stays
    // inside the widget.
    const int margin = kThumbHeight / 2 + 2;
    return {x, margin, kTrackWidth, height() - 2 * margin};
}

// With the track at 6 to 138 and a range of 0 to 100, y 72 gives (138 - 72) / 132 = 0.5, so
// position 50. A y beyond the track counts as its nearer end, so a drag outside holds at the
// limit.
int ColorTrackBar::positionAt(int y) const {
    const QRect track = trackRect();
    const int span = m_maximum - m_minimum;
    if (span <= 0 || track.height() <= 1)
        return m_minimum;
    const double fraction =
        double(track.bottom() - std::clamp(y, track.top(), track.bottom())) / (track.height() - 1);
    return m_minimum + int(std::lround(fraction * span));
}

int ColorTrackBar::yOf(int position) const {
    const QRect track = trackRect();
    const int span = m_maximum - m_minimum;
    if (span <= 0)
        return track.bottom();
    const double fraction = double(position - m_minimum) / span;
    return track.bottom() - int(std::lround(fraction * (track.height() - 1)));
}

void ColorTrackBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect track = trackRect();
    const QRectF groove = QRectF(track).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPalette &pal = palette();

    painter.setPen(QPen(pal.color(QPalette::Shadow), 1));
    painter.setBrush(pal.color(QPalette::Base).darker(isEnabled() ? 115 : 105));
    painter.drawRoundedRect(groove, 3, 3);

    // The gradient spans the whole track, so a given current always shows the same colour.
    QLinearGradient heat(0, track.bottom(), 0, track.top());
    heat.setColorAt(0.0, QColor(0x1f, 0xc2, 0x3a));
    heat.setColorAt(0.5, QColor(0xf2, 0xd0, 0x24));
    heat.setColorAt(1.0, QColor(0xe0, 0x24, 0x1b));
    const int top = yOf(m_position);
    // At the minimum, top is 138 and the height is 137 - 138 = -1, so the check below draws no
    // fill.
    QRectF filled(groove.left() + 1.5, top, groove.width() - 3, groove.bottom() - 1.5 - top);
    if (filled.height() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? QBrush(heat) : pal.brush(QPalette::Mid));
        painter.drawRoundedRect(filled, 2, 2);
    }

    // Ticks every tenth of the range on both sides help to judge the value.
    painter.setPen(QPen(pal.color(QPalette::WindowText), 1));
    for (int i = 0; i <= 10; ++i) {
        // Multiplying before dividing puts the last tick on the maximum: for a range of 25, 25 *
        // 10 / 10 is 25, while 25 / 10 * 10 would stop at 20.
        const int y = yOf(m_minimum + (m_maximum - m_minimum) * i / 10);
        const int len = (i % 5 == 0) ? 6 : 3;
        painter.drawLine(QPointF(track.left() - 3 - len, y + 0.5),
                         QPointF(track.left() - 3, y + 0.5));
        painter.drawLine(QPointF(track.right() + 4, y + 0.5),
                         QPointF(track.right() + 4 + len, y + 0.5));
    }

    const QRectF thumb(track.left() - 4, top - kThumbHeight / 2.0, track.width() + 8, kThumbHeight);
    QLinearGradient thumbFace(thumb.topLeft(), thumb.bottomLeft());
    const QColor face = pal.color(QPalette::Button);
    thumbFace.setColorAt(0, face.lighter(140));
    thumbFace.setColorAt(1, face.darker(120));
    const bool highlighted = hasFocus() || underMouse();
    painter.setPen(QPen(highlighted ? pal.color(QPalette::Highlight) : pal.color(QPalette::Shadow),
                        highlighted ? 1.5 : 1));
    painter.setBrush(thumbFace);
    painter.drawRoundedRect(thumb, 2, 2);
}

void ColorTrackBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        setPosition(positionAt(int(event->position().y())));
    }
    emit mouseDown(event->button());
    event->accept();
}

void ColorTrackBar::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        setPosition(positionAt(int(event->position().y())));
    event->accept();
}

void ColorTrackBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->accept();
}

void ColorTrackBar::stepBy(int steps) { moveByUser(m_position + steps); }

// setPosition ignores values out of range, so the clamp is what lets a page step from 95 reach
// 100. The comparison keeps steppedByUser silent at a limit.
void ColorTrackBar::moveByUser(int value) {
    const int before = m_position;
    setPosition(std::clamp(value, m_minimum, m_maximum));
    if (m_position != before)
        emit steppedByUser();
}

void ColorTrackBar::keyPressEvent(QKeyEvent *event) {
    // A tenth of the range, 10 for 0 to 100; a range below 10 would give 0, so at least one step
    // is taken.
    const int page = std::max(1, (m_maximum - m_minimum) / kPageSteps);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        stepBy(1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        stepBy(-1);
        break;
    case Qt::Key_PageUp:
        stepBy(page);
        break;
    case Qt::Key_PageDown:
        stepBy(-page);
        break;
    case Qt::Key_Home:
        moveByUser(m_minimum);
        break;
    case Qt::Key_End:
        moveByUser(m_maximum);
        break;
    default:
        // The base class ignores the key, so it can travel on to the parent; the return skips the
        // accept below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ColorTrackBar::wheelEvent(QWheelEvent *event) {
    // A standard wheel notch reports 120, so -240 becomes two steps down.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        stepBy(notches);
    event->accept();
}
