#include "LedIndicator.h"

#include "OwnWidgetsAccessible.h"

#include <QAccessible>
#include <QPainter>
#include <QRadialGradient>

namespace {
constexpr int kSize = 16;
const QColor kSilver(0xc0, 0xc0, 0xc0);
} // namespace

LedIndicator::LedIndicator(const QColor &onColor, QWidget *parent)
    : QWidget(parent), m_colorOn(onColor) {
    setFixedSize(kSize, kSize);
    installOwnWidgetsAccessibility();
}

void LedIndicator::setLit(bool lit) {
    if (lit == m_lit)
        return;
    m_lit = lit;
    update();
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

QColor LedIndicator::currentColor() const { return m_lit ? m_colorOn : kSilver; }

QSize LedIndicator::sizeHint() const { return {kSize, kSize}; }

void LedIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor colour = currentColor();

    // The highlight sits up and to the left, as if lit from the top-left like the rest of
    // the window, and a lit lamp gets a brighter core.
    QRadialGradient glass(body.center(), body.width() / 2, body.topLeft() + QPointF(5, 5));
    glass.setColorAt(0.0, m_lit ? colour.lighter(190) : QColor(0xf8, 0xf8, 0xf8));
    glass.setColorAt(0.45, m_lit ? colour.lighter(115) : colour);
    glass.setColorAt(1.0, colour.darker(m_lit ? 160 : 140));
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    painter.setBrush(glass);
    painter.drawEllipse(body);
}
