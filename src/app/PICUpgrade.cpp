#include "PICUpgrade.h"

#include "UpgradeToolIcons.h"
#include "link/EventWait.h"
#include "link/TimeBase.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QCloseEvent>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcUpgradeUi, "lumarek.upgrade.ui")

TformPICUpgrade::TformPICUpgrade(const QString &HexFileDir, HexDirWriter WriteHEXFileDir,
                                 QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_writeHexFileDir(std::move(WriteHEXFileDir)) {
    setObjectName(QStringLiteral("formPICUpgrade"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    setSizeGripEnabled(true);
    buildControls();
    PICHexFileDir = HexFileDir;
    FormCreate();
    setUpgradeConsole(this);
}

TformPICUpgrade::~TformPICUpgrade() {
    if (upgradeConsole() == this)
        setUpgradeConsole(nullptr);
}

void TformPICUpgrade::FormCreate() {
    PICHexFileName.clear();
    for (MemoryRangeRec &range : bootState().DeviceData.MemoryRanges)
        range.MemoryRange = MemNone;
}

int TformPICUpgrade::ShowModal() {
    if (isVisible())
        return QDialog::Rejected;
    m_bootloaderLeft = false;
    m_closePending = false;
    return exec();
}

void TformPICUpgrade::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Connecting waits for replies, which must not happen inside the show itself: it runs as
    // the first thing of the window's own event loop, with the commands already disabled.
    setCommandsEnabled(false);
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
    if (!isVisible() || m_bootloaderLeft)
        return;
    BootloaderState &state = bootState();
    state.BytesPerAddressProgram = 1;
    state.BytesPerAddressEEPROM = 1;
    state.BytesPerAddressConfig = 1;
    state.BytesPerWordProgram = 2;
    memoUpgradeConsole->clear();

    SetTimerPICExpired(false);
    QueryDevice();
    bool connected = WaitForReply();
    if (connected) {
        SetTimerPICExpired(false);
        QueryExtendedInfo();
        connected = WaitForReply();
    }
    if (connected && connectImages())
        writeLine(QStringLiteral("Device bootloader connected..."));
    else
        writeLine(QStringLiteral("Device bootloader connection FAILED!"));
}

// Sizes both images after the first region of the query reply. A reply naming a region
// beyond what the program can hold is not taken as a connection.
bool TformPICUpgrade::connectImages() {
    BootloaderState &state = bootState();
    const auto field32 = [&state](int at) {
        return uint32_t(state.BootInfo[at]) | uint32_t(state.BootInfo[at + 1]) << 8 |
               uint32_t(state.BootInfo[at + 2]) << 16 | uint32_t(state.BootInfo[at + 3]) << 24;
    };
    const uint64_t size = uint64_t(field32(4)) + field32(8) + 128;
    if (size > MaxImageSize) {
        qCWarning(lcUpgradeUi) << "first region ends beyond" << MaxImageSize << "bytes:" << size;
        return false;
    }
    SetHexImportGood(false);
    RAMBufferSize = int(size);
    state.ProgramData.assign(size, 0xFF);
    state.ReadBackData.assign(size, 0xFF);
    return true;
}

void TformPICUpgrade::SetTimerPICExpired(bool Value) {
    FTimerPICExpired = Value;
    if (Value) {
        timerPICResponse->stop();
        return;
    }
    // A running timer keeps its start: the time-out counts from the first request.
    if (!timerPICResponse->isActive()) {
        timerPICResponse->setInterval(TimeBase::toReal(PICResponseTimeoutMs));
        timerPICResponse->start();
    }
    bootState().PICResponseReceived = false;
}

void TformPICUpgrade::timerPICResponseTimer() { SetTimerPICExpired(true); }

bool TformPICUpgrade::bootloaderGone() const {
    return m_bootloaderLeft || linkState().BootLoaderHID == nullptr;
}

bool TformPICUpgrade::WaitForReply() {
    const BootloaderState &state = bootState();
    // The response timer bounds this wait: it is running whenever TimerPICExpired is false.
    waitForEvents([this, &state] { return state.PICResponseReceived || FTimerPICExpired; }, 0,
                  [this] { return bootloaderGone(); });
    return state.PICResponseReceived;
}

bool TformPICUpgrade::waitForEraseReply() {
    const BootloaderState &state = bootState();
    return waitForEvents([&state] { return state.PICResponseReceived; }, EraseReplyTimeoutMs,
                         [this] { return bootloaderGone(); });
}

void TformPICUpgrade::GetHIDPacket(const THIDPktData &RxPacketQ) {
    switch (RxPacketQ[0]) {
    case QUERY_DEVICE:
        RxBootInfo(RxPacketQ);
        break;
    case GET_DATA:
        RxData(RxPacketQ);
        break;
    case QUERY_EXTENDED_INFO:
        RxExtBootInfo(RxPacketQ);
        break;
    default:
        qCDebug(lcUpgradeUi, "packet %02X is not a reply; ignored", RxPacketQ[0]);
        break;
    }
}

void TformPICUpgrade::writeLine(const QString &line) { memoUpgradeConsole->appendPlainText(line); }

QStringList TformPICUpgrade::consoleLines() const {
    QStringList lines = memoUpgradeConsole->toPlainText().split(QLatin1Char('\n'));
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
        m_closePending = false;
        close();
    }
}

void TformPICUpgrade::CloseWindow() {
    m_bootloaderLeft = true;
    // Ends any wait at once; the operation that waited unwinds before the modal loop ends.
    SetTimerPICExpired(true);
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
    FormClose();
    setResult(QDialog::Rejected);
    event->accept();
}

void TformPICUpgrade::reject() { close(); }

void TformPICUpgrade::FormClose() {
    SetTimerPICExpired(true);
    HexFile.close();
}
