/*
 * Asks for a charge current in milliamps and hands the rounded result to a callback supplied by
 * the owner. The caller sets Charger and then runs exec(), which puts the warning dialog in front
 * and opens this one only if the warning was accepted. OK sends the charger number and the current
 * through m_apply before closing with Accepted; Cancel closes without calling it.
 */
#include "EnterCurrent.h"

#include "AppPictures.h"
#include "CurrentWarning.h"
#include "WindowPlacement.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcEnterCurrent, "lumarek.entercurrent")

namespace {
constexpr int kWidth = 319;
constexpr int kHeight = 238;
// The picture takes 118 of the 238 pixels of height, so the entry row and the buttons share the
// remaining 120.
constexpr int kPictureHeight = 118;
} // namespace

TformEnterCurrent::TformEnterCurrent(TformCurrentWarning *warning,
                                     std::function<void(int Charger, int mA)> apply,
                                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_warning(warning), m_apply(std::move(apply)) {
    setObjectName(QStringLiteral("formEnterCurrent"));
    setWindowTitle(QStringLiteral("Enter Charge Current"));
    setFixedSize(kWidth, kHeight);

    imgBattery = new QLabel(this);
    imgBattery->setObjectName(QStringLiteral("imgBattery"));
    imgBattery->setFixedSize(kWidth, kPictureHeight);
    imgBattery->setPixmap(AppPictures::battery(QSize(kWidth, kPictureHeight), devicePixelRatioF()));

    labelChargeAmps = new QLabel(QStringLiteral("Charging current:"), this);
    labelChargeAmps->setObjectName(QStringLiteral("labelChargeAmps"));

    spineditChargeAmps = new QDoubleSpinBox(this);
    spineditChargeAmps->setObjectName(QStringLiteral("spineditChargeAmps"));
    // One decimal lets a value like 52.5 through, which OK rounds halves to even.
    spineditChargeAmps->setDecimals(1);
    // The spin box holds its value within these limits, so OK passes on a whole number from 0 to
    // 1000; any tighter limit is up to m_apply.
    spineditChargeAmps->setRange(0, 1000);
    spineditChargeAmps->setSingleStep(5);
    spineditChargeAmps->setValue(50);
    spineditChargeAmps->setSuffix(QStringLiteral(" mA"));
    spineditChargeAmps->setAccelerated(true);
    spineditChargeAmps->setMinimumWidth(110);
    labelChargeAmps->setBuddy(spineditChargeAmps);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Makes Enter press OK, so a value can be typed and confirmed from the keyboard.
    btnOK->setDefault(true);
    for (QPushButton *button : {btnCancel, btnOK})
        button->setMinimumSize(88, 30);
    connect(btnOK, &QPushButton::clicked, this, &TformEnterCurrent::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *entryRow = new QHBoxLayout;
    entryRow->addStretch();
    entryRow->addWidget(labelChargeAmps);
    entryRow->addSpacing(8);
    entryRow->addWidget(spineditChargeAmps);
    entryRow->addStretch();

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(btnCancel);
    buttonRow->addSpacing(6);
    buttonRow->addWidget(btnOK);

    auto *controls = new QVBoxLayout;
    controls->setContentsMargins(12, 10, 12, 12);
    controls->addLayout(entryRow);
    controls->addStretch();
    controls->addLayout(buttonRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(imgBattery);
    layout->addLayout(controls, 1);
}

// A refused warning gives the same Rejected result as Cancel, so callers cannot tell the two apart
// and need not.
int TformEnterCurrent::exec() {
    if (!FormShow())
        return QDialog::Rejected;
    return QDialog::exec();
}

// A warning closed with Escape rather than acknowledged abandons the entry.
bool TformEnterCurrent::FormShow() {
    // With no warning dialog supplied, the entry opens directly.
    if (!m_warning)
        return true;
    const bool acknowledged = m_warning->exec() == QDialog::Accepted;
    if (!acknowledged)
        qCInfo(lcEnterCurrent) << "current entry abandoned at the warning";
    return acknowledged;
}

void TformEnterCurrent::btnOKClick() {
    // nearbyint under the default rounding mode rounds halves to even, as the entry has
    // always been rounded: 52.5 becomes 52 and 57.5 becomes 58.
    const int mA = int(std::nearbyint(spineditChargeAmps->value()));
    qCInfo(lcEnterCurrent) << "charger" << Charger << "current entered:" << mA << "mA";
    // Runs while the dialog is still open: if m_apply throws, accept() is not reached and the
    // entry stays on screen.
    if (m_apply)
        m_apply(Charger, mA);
    accept();
}

void TformEnterCurrent::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising; skipping
    // them keeps the position and selection the user left. Selecting the text lets typing replace
    // the value kept from last time.
    if (!event->spontaneous()) {
        WindowPlacement::centreOnScreen(this);
        spineditChargeAmps->setFocus();
        spineditChargeAmps->selectAll();
    }
}
