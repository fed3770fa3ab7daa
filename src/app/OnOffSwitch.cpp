/*
 * Keeps one on/off value and paints it as a rocker. A left click, the Space key and calls from
 * other code all change it through setOn, which stores the value, asks for a repaint, tells
 * assistive tools and then emits one signal. A second flag, m_pressed, lasts from a left press to
 * its release; it dims the rocker's shine and lets the release toggle.
 */
#include "OnOffSwitch.h"

#include "OwnWidgetsAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kWidth = 70;
constexpr int kHeight = 51;
} // namespace

OnOffSwitch::OnOffSwitch(QWidget *parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // paintEvent draws a highlighted rim while the mouse is over the switch, so entering and
    // leaving must cause a repaint; this attribute does that.
    setAttribute(Qt::WA_Hover);
    installOwnWidgetsAccessibility();
}

// The new value is stored before the signal goes out, so a handler may call setOn again. When
// chargerSwitchedOn finds no module it calls setOn(false) from inside switchedOn: m_on is already
// true, so the nested call counts as a change and emits switchedOff before the outer call returns.
void OnOffSwitch::setOn(bool on) {
    if (on == m_on)
        return;
    m_on = on;
    update();
    // The event names which state changed, not its new value, so checked is set here for switching
    // off as well. A reader then asks the accessible interface for the current state.
    QAccessible::State checked;
    checked.checked = true;
    QAccessibleStateChangeEvent changed(this, checked);
    QAccessible::updateAccessibility(&changed);
    if (on)
        emit switchedOn();
    else
        emit switchedOff();
}

QSize OnOffSwitch::sizeHint() const { return {kWidth, kHeight}; }

// A sunken bezel holding a rocker whose pressed half faces the viewer: green with "ON" on
// the left when on, dark with "OFF" on the right when off, so both states read at a glance.
void OnOffSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();

    // The half pixels put the one-pixel outline on pixel centres, so it stays sharp with
    // antialiasing. From 70 x 51 this leaves a bezel of 63 x 34, a rocker of 57 x 28 and halves
    // 28.5 wide.
    const QRectF bezel = QRectF(rect()).adjusted(3.5, 8.5, -3.5, -8.5);
    QLinearGradient bezelFill(bezel.topLeft(), bezel.bottomLeft());
    bezelFill.setColorAt(0, QColor(0x1b, 0x22, 0x2e));
    bezelFill.setColorAt(1, QColor(0x3a, 0x46, 0x58));
    const bool highlighted = hasFocus() || underMouse();
    painter.setPen(QPen(highlighted ? pal.color(QPalette::Highlight) : QColor(0x10, 0x14, 0x1c),
                        highlighted ? 2 : 1));
    painter.setBrush(bezelFill);
    painter.drawRoundedRect(bezel, 8, 8);

    const QRectF rocker = bezel.adjusted(3, 3, -3, -3);
    const QColor onColour = isEnabled() ? QColor(0x2e, 0xc2, 0x5a) : QColor(0x7f, 0x8c, 0x7f);
    const QColor offColour = QColor(0x55, 0x5f, 0x6e);
    QLinearGradient face(rocker.topLeft(), rocker.bottomLeft());
    const QColor base = m_on ? onColour : offColour;
    face.setColorAt(0, base.lighter(m_pressed ? 110 : 135));
    face.setColorAt(1, base.darker(120));
    painter.setPen(QPen(QColor(0, 0, 0, 120), 1));
    painter.setBrush(face);
    painter.drawRoundedRect(rocker, 6, 6);

    // The raised half of the rocker is the knob the user pushes next.
    const double half = rocker.width() / 2;
    const QRectF knob = m_on ? QRectF(rocker.left() + half, rocker.top(), half, rocker.height())
                             : QRectF(rocker.left(), rocker.top(), half, rocker.height());
    QLinearGradient knobFace(knob.topLeft(), knob.bottomLeft());
    knobFace.setColorAt(0, QColor(0xf4, 0xf6, 0xf8));
    knobFace.setColorAt(1, QColor(0xa9, 0xb2, 0xbd));
    painter.setPen(QPen(QColor(0x20, 0x26, 0x30), 1));
    painter.setBrush(knobFace);
    painter.drawRoundedRect(knob.adjusted(1, 1, -1, -1), 5, 5);
    painter.setPen(QPen(QColor(0x6c, 0x75, 0x80), 1));
    // Three grip lines at -4, 0 and +4 pixels from the middle of the knob.
    for (int i = -1; i <= 1; ++i) {
        const double x = knob.center().x() + i * 4;
        painter.drawLine(QPointF(x, knob.top() + 7), QPointF(x, knob.bottom() - 7));
    }

    // The text takes the half that the knob leaves free, so the two conditions must stay mirror
    // images.
    const QRectF label = m_on ? QRectF(rocker.left(), rocker.top(), half, rocker.height())
                              : QRectF(rocker.left() + half, rocker.top(), half, rocker.height());
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(m_on ? QColor(0xff, 0xff, 0xff) : QColor(0xd5, 0xdb, 0xe3));
    painter.drawText(label, Qt::AlignCenter, m_on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void OnOffSwitch::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    event->accept();
}

// Toggling on release, as buttons do, lets the user slide off to cancel.
void OnOffSwitch::mouseReleaseEvent(QMouseEvent *event) {
    // A release counts only after a left press on this widget. The flag is cleared even when the
    // pointer has slid off, so the rocker does not stay drawn as pressed.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint()))
            setOn(!m_on);
    }
    event->accept();
}

void OnOffSwitch::keyPressEvent(QKeyEvent *event) {
    // Auto-repeat is left out so that holding Space toggles once instead of switching the charger
    // on and off rapidly.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        setOn(!m_on);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
