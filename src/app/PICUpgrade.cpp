/*
 * Runs the life of the firmware upgrade window: creation, modal showing, connecting, and closing.
 * ShowModal resets the flags and starts the event loop, showEvent queues FormShow, and FormShow
 * connects to the bootloader. m_busyDepth counts running operations; while it is above zero the
 * commands are disabled and a close by the user is put off until operationFinished. CloseWindow is
 * the exception: it sets m_bootloaderLeft, which lets the window close even when busy.
 */
#include "PICUpgrade.h"

#include "UpgradeToolIcons.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

TformPICUpgrade::TformPICUpgrade(const QString &HexFileDir, HexDirWriter WriteHEXFileDir,
                                 QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_writeHexFileDir(std::move(WriteHEXFileDir)) {
    setObjectName(QStringLiteral("formPICUpgrade"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    setSizeGripEnabled(true);
    // Must come first: it creates timerPICResponse, which is dereferenced in the next line, and
    // the controls that the progress callback uses.
    buildControls();
    m_operations.setResponseTimer(*timerPICResponse);
    m_operations.setProgress([this](FirmwarePhase phase, uint32_t done, uint32_t total) {
        showPhaseProgress(phase, done, total);
    });
    PICHexFileDir = HexFileDir;
    FormCreate();
    setUpgradeConsole(this);
}

TformPICUpgrade::~TformPICUpgrade() {
    // Unregisters only itself, so a console set later by someone else stays in place.
    if (upgradeConsole() == this)
        setUpgradeConsole(nullptr);
}

void TformPICUpgrade::FormCreate() {
    PICHexFileName.clear();
    for (MemoryRangeRec &range : bootState().DeviceData.MemoryRanges)
        range.MemoryRange = MemNone;
}

int TformPICUpgrade::ShowModal() {
    // A second call while the window is open must not start a nested event loop or reset the flags
    // of a running operation.
    if (isVisible())
        return QDialog::Rejected;
    m_bootloaderLeft = false;
    m_closePending = false;
    m_operations.start();
    return exec();
}

void TformPICUpgrade::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window, and must not connect again.
    if (event->spontaneous())
        return;
    // Connecting waits for replies, which must not happen inside the show itself: it runs as
    // the first thing of the window's own event loop, with the commands already disabled.
    setCommandsEnabled(false);
    // Counted by hand to cover the gap until the queued call runs, so a close in between is
    // deferred. The lambda takes it back just before FormShow, whose OperationScope counts from 0
    // to 1 again and enables the commands at its end.
    ++m_busyDepth;
    QMetaObject::invokeMethod(
        this,
        [this] {
            --m_busyDepth;
            FormShow();
        },
        Qt::QueuedConnection);
}

void TformPICUpgrade::FormShow() {
    OperationScope operation(*this);
    // The bootloader may have left between the show and this queued call.
    if (!isVisible() || m_bootloaderLeft)
        return;
    memoUpgradeConsole->clear();
    if (!m_operations.connect())
        return;
    SetHexImportGood(false);
    RAMBufferSize = int(m_operations.imageSize());
}

void TformPICUpgrade::SetTimerPICExpired(bool Value) { m_operations.setResponseExpired(Value); }

void TformPICUpgrade::timerPICResponseTimer() { SetTimerPICExpired(true); }

void TformPICUpgrade::GetHIDPacket(const THIDPktData &RxPacketQ) { DispatchBootPacket(RxPacketQ); }

void TformPICUpgrade::writeLine(const QString &line) { memoUpgradeConsole->appendPlainText(line); }

QStringList TformPICUpgrade::consoleLines() const {
    QStringList lines = memoUpgradeConsole->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty text gives one empty string, so an empty console would otherwise count as
    // one line.
    if (lines.size() == 1 && lines.front().isEmpty())
        lines.clear();
    return lines;
}

void TformPICUpgrade::ErrorInHexFile(const QString &ErrorMsg) {
    HexFile.close();
    writeLine(QStringLiteral("Error: ") + ErrorMsg);
}

void TformPICUpgrade::SetHexImportGood(bool Value) {
    FHexImportGood = Value;
    setImageIndex(tbtnVerify, Value ? UpgradeToolIcons::CheckGreen : UpgradeToolIcons::CheckGreyed);
}

void TformPICUpgrade::operationFinished() {
    hideProgress();
    setCommandsEnabled(true);
    if (m_closePending && isVisible()) {
        // The flag is cleared before closing, and the busy count is already 0 here, so closeEvent
        // accepts this time.
        m_closePending = false;
        close();
    }
}

void TformPICUpgrade::CloseWindow() {
    // Set before close(), because closeEvent checks it to let a busy window go.
    m_bootloaderLeft = true;
    // Ends any wait at once; the operation that waited unwinds before the modal loop ends.
    m_operations.stop();
    if (isVisible())
        close();
}

void TformPICUpgrade::closeEvent(QCloseEvent *event) {
    if (isBusy() && !m_bootloaderLeft) {
        // Closing in the middle of an erase or a verify would leave the device half done.
        m_closePending = true;
        event->ignore();
        return;
    }
    // The base class's closeEvent is not called: it would call reject(), which here calls close()
    // again.
    FormClose();
    setResult(QDialog::Rejected);
    event->accept();
}

void TformPICUpgrade::reject() { close(); }

void TformPICUpgrade::FormClose() {
    SetTimerPICExpired(true);
    HexFile.close();
}
