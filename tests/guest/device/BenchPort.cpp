/*
 * Runs one board's bench on a named port and logs what happens to it. The constructor hooks the
 * bench's signals: entering the bootloader clears two counters, program commands raise them, and a
 * reset logs them with a digest of the flash. A derived port connects the bench's bus to its
 * bridge with attach and lets go of it with detach.
 */
#include "BenchPort.h"

#include "sim/FirmwareImage.h"
#include "sim/VirtualBoard.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualHidController.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBenchPort, "lumarek.guest.port", QtInfoMsg)

namespace {
constexpr quint8 ProgramCommand = 0x05;
} // namespace

BenchPort::BenchPort(const QString &port, const VirtualBoardConfig &config, int restartDelayMs,
                     QObject *parent)
    : QObject(parent), m_port(port), m_bench(config) {
    m_bench.setRestartDelayMs(restartDelayMs);

    // A firmware pass starts here, so the counts in the reset trace cover this pass alone and not
    // earlier ones.
    connect(m_bench.board(), &VirtualBoard::firmwareUpdateRequested, this, [this] {
        m_programReports = 0;
        m_programBytes = 0;
        qCInfo(lcBenchPort).noquote() << tag() << "the board enters its bootloader";
    });
    connect(m_bench.bootloader(), &VirtualBootloader::commandReceived, this,
            [this](quint8 command, quint32, quint8 size) {
                // Other commands reach the bootloader too; counting them would make the trace
                // disagree with the number of program reports sent.
                if (command != ProgramCommand)
                    return;
                ++m_programReports;
                m_programBytes += size;
            });
    connect(m_bench.bootloader(), &VirtualBootloader::resetRequested, this, &BenchPort::traceReset);
    connect(&m_bench, &VirtualBench::returnedToBoard, this, [this] {
        qCInfo(lcBenchPort).noquote() << tag() << "the board is back, serial"
                                      << m_bench.board()->config().serial << "firmware"
                                      << QStringLiteral("%1.%2")
                                             .arg(m_bench.board()->config().firmwareMajor)
                                             .arg(m_bench.board()->config().firmwareMinor);
    });
    connect(m_bench.bootloader(), &VirtualDevice::unplugRequested, this, [this] {
        qCInfo(lcBenchPort).noquote() << tag() << "pulled out during the firmware pass after"
                                      << m_programReports << "program reports";
    });
}

BenchPort::~BenchPort() = default;

// The bridge is set before start(), so that whatever start() raises already has a receiver.
void BenchPort::attach(HidControllerEvents &bridge) {
    m_bench.controller()->setEvents(&bridge);
    m_bench.controller()->start();
}

void BenchPort::detach() { m_bench.controller()->setEvents(nullptr); }

void BenchPort::plug() {
    m_bench.plugBoard();
    qCInfo(lcBenchPort).noquote() << tag() << "board plugged in, serial"
                                  << m_bench.board()->config().serial;
}

// Either device may be on the port, depending on how far a firmware pass has come, so both are
// taken off.
void BenchPort::unplug() {
    m_bench.unplugBoard();
    m_bench.unplugBootloader();
    qCInfo(lcBenchPort).noquote() << tag() << "unplugged";
}

void BenchPort::pullDuringFirmwarePass(int reports) {
    m_bench.bootloader()->setUnplugAfterReports(reports);
}

// The digest covers the flash from ProgramStart on, while the version is read from the whole
// flash; an image without a readable version is logged as "none".
void BenchPort::traceReset() {
    // The program region only: below it lies the bootloader, which no pass overwrites.
    const QByteArray &flash = m_bench.bootloader()->flash();
    const QByteArray program = flash.mid(int(VirtualBootloader::ProgramStart));
    const std::optional<FirmwareImage::FirmwareVersion> version = FirmwareImage::readVersion(
        reinterpret_cast<const uint8_t *>(flash.constData()), std::size_t(flash.size()));
    qCInfo(lcBenchPort).noquote()
        << tag() << "bootloader reset after" << m_programReports << "program reports,"
        << m_programBytes << "bytes; program region sha1"
        << QCryptographicHash::hash(program, QCryptographicHash::Sha1).toHex() << "firmware"
        << (version ? QStringLiteral("%1.%2").arg(version->major).arg(version->minor)
                    : QStringLiteral("none"));
}
