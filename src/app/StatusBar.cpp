#include "StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
QLabel *makePanel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(4, 0, 4, 0);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}
} // namespace

StatusBar::StatusBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sbarInfo"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);

    m_simpleLabel = makePanel(this);
    m_simpleLabel->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_simpleLabel, 1);

    m_panels[0] = makePanel(this);
    m_panels[0]->setFixedWidth(Panel0Width);
    layout->addWidget(m_panels[0]);
    m_panels[1] = makePanel(this);
    layout->addWidget(m_panels[1], 1);

    setSimplePanel(true);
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
