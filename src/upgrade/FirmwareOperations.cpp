#include "FirmwareOperations.h"

#include "BootLog.h"
#include "DeviceInfoText.h"
#include "PICUpgradeUtils.h"
#include "link/EventWait.h"
#include "link/TimeBase.h"

#include <QBuffer>
#include <QFile>

FirmwareOperations::FirmwareOperations() : m_ownTimer(std::make_unique<QTimer>()) {
    m_ownTimer->setSingleShot(true);
    setResponseTimer(*m_ownTimer);
}

// A caller's timer outlives the engine in a window; its tick must not reach a gone engine.
FirmwareOperations::~FirmwareOperations() { QObject::disconnect(m_responseTick); }

// The old connection is dropped first, so a tick of the previous timer can no longer expire a
// response.
void FirmwareOperations::setResponseTimer(QTimer &timer) {
    QObject::disconnect(m_responseTick);
    m_responseTimer = &timer;
    m_responseTick = QObject::connect(m_responseTimer, &QTimer::timeout, m_responseTimer,
                                      [this] { setResponseExpired(true); });
}

// Call this with false before sending a request, not after: it clears the reply flag, and a reply
// left from an earlier request would otherwise end the next wait at once.
void FirmwareOperations::setResponseExpired(bool expired) {
    m_responseExpired = expired;
    if (expired) {
        m_responseTimer->stop();
        return;
    }
    // A running timer keeps its start: the time-out counts from the first request.
    if (!m_responseTimer->isActive()) {
        m_responseTimer->setInterval(TimeBase::toReal(PICResponseTimeoutMs));
        m_responseTimer->start();
    }
    bootState().PICResponseReceived = false;
}

void FirmwareOperations::start() { m_stopped = false; }

// Both flags are needed: the expired response satisfies waitForReply(), while waitForEraseReply()
// ignores the response timer and ends through bootloaderGone().
void FirmwareOperations::stop() {
    m_stopped = true;
    setResponseExpired(true);
}

bool FirmwareOperations::bootloaderGone() const {
    return m_stopped || linkState().BootLoaderHID == nullptr;
}

bool FirmwareOperations::waitForReply() {
    const BootloaderState &state = bootState();
    // The response timer bounds this wait: it is running whenever the response is unexpired.
    waitForEvents([this, &state] { return state.PICResponseReceived || m_responseExpired; }, 0,
                  [this] { return bootloaderGone(); });
    // The wait's condition also holds on expiry, so the flag itself tells whether a reply came.
    return state.PICResponseReceived;
}

// Unlike waitForReply(), this does not look at m_responseExpired: a response timer that ticks
// during a long erase must not end the wait.
bool FirmwareOperations::waitForEraseReply() {
    const BootloaderState &state = bootState();
    return waitForEvents([&state] { return state.PICResponseReceived; }, EraseReplyTimeoutMs,
                         [this] { return bootloaderGone(); });
}

void FirmwareOperations::report(FirmwarePhase phase, uint32_t done, uint32_t total) const {
    if (m_progress)
        m_progress(phase, done, total);
}

const std::array<MemoryRangeRec, MemRangeCount> &FirmwareOperations::regions() const {
    return bootState().DeviceData.MemoryRanges;
}

bool FirmwareOperations::connect() {
    BootloaderState &state = bootState();
    state.BytesPerAddressProgram = 1;
    state.BytesPerAddressEEPROM = 1;
    state.BytesPerAddressConfig = 1;
    state.BytesPerWordProgram = 2;

    setResponseExpired(false);
    QueryDevice();
    bool connected = waitForReply();
    // The second request clears the reply flag but does not restart a running timer: a first reply
    // after 300 program milliseconds leaves about 700 for the second.
    if (connected) {
        setResponseExpired(false);
        QueryExtendedInfo();
        connected = waitForReply();
    }
    // The images are sized only after both replies have arrived.
    if (connected && sizeImages()) {
        writeUpgradeLine(QStringLiteral("Device bootloader connected..."));
        return true;
    }
    writeUpgradeLine(QStringLiteral("Device bootloader connection FAILED!"));
    return false;
}

// Sizes both images after the first region of the query reply. A reply naming a region
// beyond what the program can hold is not taken as a connection.
bool FirmwareOperations::sizeImages() {
    BootloaderState &state = bootState();
    const auto field32 = [&state](int at) {
        return uint32_t(state.BootInfo[at]) | uint32_t(state.BootInfo[at + 1]) << 8 |
               uint32_t(state.BootInfo[at + 2]) << 16 | uint32_t(state.BootInfo[at + 3]) << 24;
    };
    // Bytes 4 to 7 hold the first region's start and bytes 8 to 11 its length. A start of 0x1000
    // and a length of 0x7000 give 28672 + 4096 + 128 = 32896 bytes. The sum is made in 64 bits, so
    // large fields cannot wrap round and slip under the limit. A refused size leaves the old
    // images and m_imageSize as they were.
    const uint64_t size = uint64_t(field32(4)) + field32(8) + 128;
    if (size > MaxImageSize) {
        qCWarning(lcBoot) << "first region ends beyond" << MaxImageSize << "bytes:" << size;
        return false;
    }
    m_imageSize = uint32_t(size);
    // Each connection overwrites both images with 0xFF, so a HEX file has to be imported after
    // connecting, not before.
    state.ProgramData.assign(size, 0xFF);
    state.ReadBackData.assign(size, 0xFF);
    return true;
}

HexImportResult FirmwareOperations::importHexFile(QFile &file) {
    file.close();
    // Not as text: the import sees every CR, so that a CR line end is read as one and a CR
    // inside a record is an error.
    if (!file.open(QIODevice::ReadOnly))
        return HexImportResult::CannotOpen;
    return ImportHexFile(file, &m_lastImport) ? HexImportResult::Imported
                                              : HexImportResult::NotImported;
}

HexImportResult FirmwareOperations::importHexText(const QByteArray &text) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return ImportHexFile(buffer, &m_lastImport) ? HexImportResult::Imported
                                                : HexImportResult::NotImported;
}

bool FirmwareOperations::eraseAndProgram() {
    BootloaderState &state = bootState();
    const MemoryRangeRec &range = state.DeviceData.MemoryRanges[MemProgram];
    // The bounds are copied before the query below, so programming keeps the region known at the
    // start even if the reply changes the table.
    const uint32_t start = range.MemoryStart;
    const uint32_t end = range.MemoryEnd;

    report(FirmwarePhase::Erase, 0, 0);
    if (!EraseDevice())
        return false;
    // The bootloader answers nothing while it erases: the query's reply marks the end.
    state.PICResponseReceived = false;
    QueryDevice();
    if (!waitForEraseReply()) {
        writeUpgradeLine(
            bootloaderGone()
                ? QStringLiteral("Erase did not complete: the bootloader left the bus")
                : QStringLiteral("Erase did not complete: no reply from the bootloader"));
        return false;
    }
    writeUpgradeLine(QStringLiteral("Erase Complete!"));

    report(FirmwarePhase::Program, 0, 0);
    if (!Program(start, end, PacketDataFieldSize(state), uint8_t(state.BytesPerAddressProgram),
                 uint8_t(state.BytesPerWordProgram), [this](uint32_t done, uint32_t total) {
                     report(FirmwarePhase::Program, done, total);
                 }))
        return false;
    writeUpgradeLine(QStringLiteral("Program Complete!"));
    return true;
}

VerifyResult FirmwareOperations::verify() {
    writeUpgradeLine(QStringLiteral("Beginning verify, please wait....."));
    const BootloaderState &state = bootState();
    const MemoryRangeRec &range = state.DeviceData.MemoryRanges[MemProgram];
    report(FirmwarePhase::Verify, 0, 0);
    // A fresh result has readBack false, so passed() stays false unless compareImages() replaces
    // it.
    VerifyResult result;
    // An incomplete read-back proves nothing about the device: it fails without a compare.
    if (GetData(
            range.MemoryStart, range.MemoryEnd, PacketDataFieldSize(state), BytesPerAddress(state),
            [this](uint32_t done, uint32_t total) { report(FirmwarePhase::Verify, done, total); }))
        result = compareImages();
    writeUpgradeLine(result.passed() ? QStringLiteral("Verify passed!")
                                     : QStringLiteral("Verify failed!"));
    return result;
}

VerifyResult FirmwareOperations::compareImages() const {
    const BootloaderState &state = bootState();
    const MemoryRangeRec &range = state.DeviceData.MemoryRanges[MemProgram];
    const ProgramDataType &written = state.ProgramData;
    const ProgramDataType &read = state.ReadBackData;
    VerifyResult result;
    result.readBack = true;
    // An address outside either image cannot be shown to match, so it counts as different.
    for (uint64_t a = range.MemoryStart; a < range.MemoryEnd; ++a) {
        // The size checks come first because they guard the indexing. With images of 0x8080 bytes
        // and a region ending at 0x8100, the last 128 addresses count as different.
        if (a < written.size() && a < read.size() && read[a] == written[a])
            continue;
        // Only the list is capped: 40 differences give a count of 40 and the 16 lowest addresses.
        if (result.firstDifferences.size() < ListedDifferences)
            result.firstDifferences.push_back(uint32_t(a));
        ++result.differences;
    }
    return result;
}

bool FirmwareOperations::showDeviceInfo() {
    setResponseExpired(false);
    QueryDevice();
    if (!waitForReply()) {
        writeUpgradeLine(QStringLiteral("Unable to retrieve Device info!"));
        return false;
    }
    for (const QString &line : DeviceInfoText::deviceInfoLines(bootState().BootInfo))
        writeUpgradeLine(line);
    return true;
}

bool FirmwareOperations::showExtendedDeviceInfo() {
    setResponseExpired(false);
    QueryExtendedInfo();
    if (!waitForReply()) {
        writeUpgradeLine(QStringLiteral("Unable to retrieve Ext Device info!"));
        return false;
    }
    for (const QString &line : DeviceInfoText::extendedDeviceInfoLines(bootState().ExtBootInfo))
        writeUpgradeLine(line);
    return true;
}

// No reply is awaited here.
void FirmwareOperations::reset() { ResetDevice(); }
