/*
 * Places a full-width label and two panel labels by hand instead of using QStatusBar's own widget
 * layout. All the labels exist from construction on, and switching mode only changes which are
 * visible, so texts set for the hidden mode are kept. A resize recomputes the geometry of the
 * hidden labels too.
 */
#include "StatusBar.h"

#include <QApplication>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

namespace {
QLabel *makePanel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(4, 0, 4, 0);
    // Plain text keeps a message with markup characters from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The platform's default font, spelled out so that it does not inherit the window's.
QFont systemFont() {
    // A font sized in pixels reports a point size of -1 and the reverse, so only the valid size is
    // copied.
    const QFont base = QApplication::font();
    QFont font(base.family());
    if (base.pixelSize() > 0)
        font.setPixelSize(base.pixelSize());
    else
        font.setPointSizeF(base.pointSizeF());
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}
} // namespace

StatusBar::StatusBar(QWidget *parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("sbarInfo"));
    setSizeGripEnabled(false);
    setFont(systemFont());
    m_simpleLabel = makePanel(this);
    m_simpleLabel->setFrameShape(QFrame::NoFrame);
    for (QLabel *&panel : m_panels)
        panel = makePanel(this);
    setSimplePanel(true);
}

// Panel 0 keeps its width; panel 1 takes the rest of the bar.
void StatusBar::resizeEvent(QResizeEvent *event) {
    QStatusBar::resizeEvent(event);
    // At the hinted 526 x 23 the labels are 21 high; panel 1 starts at 262 and is 264 wide.
    const QRect bar = rect().adjusted(0, Gap, 0, 0);
    m_simpleLabel->setGeometry(bar);
    m_panels[0]->setGeometry(bar.left(), bar.top(), Panel0Width, bar.height());
    const int left = Panel0Width + Gap;
    // A bar narrower than 262 gives panel 1 zero width, not a negative one.
    m_panels[1]->setGeometry(left, bar.top(), std::max(0, bar.width() - left), bar.height());
}

void StatusBar::setSimplePanel(bool simple) {
    m_simple = simple;
    m_simpleLabel->setVisible(simple);
    for (QLabel *panel : m_panels)
        panel->setVisible(!simple);
}

QString StatusBar::simpleText() const { return m_simpleLabel->text(); }

void StatusBar::setSimpleText(const QString &text) { m_simpleLabel->setText(text); }

QString StatusBar::panelText(int panel) const {
    if (panel < 0 || panel >= PanelCount)
        return {};
    return m_panels[size_t(panel)]->text();
}

void StatusBar::setPanelText(int panel, const QString &text) {
    if (panel < 0 || panel >= PanelCount)
        return;
    m_panels[size_t(panel)]->setText(text);
}

QSize StatusBar::sizeHint() const { return {526, 23}; }
