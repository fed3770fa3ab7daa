// The progress bar under the console during erase, program and verify.

#include "PICUpgrade.h"

#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>

namespace {
// Real milliseconds between two paints of the progress bar during a pass.
constexpr int ProgressPaintIntervalMs = 100;
} // namespace

void TformPICUpgrade::showPhaseProgress(FirmwarePhase phase, uint32_t done, uint32_t total) {
    switch (phase) {
    case FirmwarePhase::Erase:
        showBusyProgress(QStringLiteral("Erasing..."));
        break;
    case FirmwarePhase::Program:
        // The bar keeps showing the erase until the first block is out.
        if (total > 0)
            showBlockProgress(QStringLiteral("Programming: block %v of %m"), done, total);
        break;
    case FirmwarePhase::Verify:
        if (total == 0)
            showBusyProgress(QStringLiteral("Verifying..."));
        else
            showBlockProgress(QStringLiteral("Verifying: block %v of %m"), done, total);
        break;
    }
}

void TformPICUpgrade::showBusyProgress(const QString &text) {
    progressUpgrade->setRange(0, 0);
    progressUpgrade->setFormat(text);
    showProgressBar();
}

void TformPICUpgrade::showBlockProgress(const QString &format, uint32_t done, uint32_t total) {
    const bool samePass =
        progressUpgrade->maximum() == int(total) && progressUpgrade->format() == format;
    // Painting the bar for every block would cost more than moving the block: it moves a
    // few times a second, and always for the first and the last block of a pass.
    if (samePass && done < total && m_progressPainted.isValid() &&
        m_progressPainted.elapsed() < ProgressPaintIntervalMs)
        return;
    if (!samePass) {
        progressUpgrade->setRange(0, int(total));
        progressUpgrade->setFormat(format);
    }
    progressUpgrade->setValue(int(done));
    showProgressBar();
    m_progressPainted.start();
}

// The bar takes its room from the console; a console that showed its last line still does.
void TformPICUpgrade::showProgressBar() {
    if (!progressUpgrade->isHidden())
        return;
    QScrollBar *scroll = memoUpgradeConsole->verticalScrollBar();
    const bool atEnd = scroll->value() == scroll->maximum();
    progressUpgrade->show();
    layout()->activate();
    if (atEnd)
        scroll->setValue(scroll->maximum());
}

void TformPICUpgrade::hideProgress() {
    progressUpgrade->hide();
    progressUpgrade->reset();
    m_progressPainted.invalidate();
}
