/*
 * Swaps a simulated board and its bootloader on a virtual HID bus to play out a firmware update. A
 * request from either device unplugs it, notes which one comes next and starts a single-shot
 * timer; the timeout plugs that one in and emits the matching signal. Both directions share the
 * timer and the flag, so only one restart can be pending at a time.
 */
#include "VirtualBench.h"

#include "FirmwareImage.h"
#include "VirtualBoard.h"
#include "VirtualBootloader.h"
#include "VirtualHidController.h"

#include "link/TimeBase.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSimBench, "lumarek.sim.bench", QtInfoMsg)

VirtualBench::VirtualBench(const VirtualBoardConfig &config, uint16_t boardVid, uint16_t boardPid,
                           QObject *parent, VirtualHidController *sharedController)
    : QObject(parent),
      m_controller(sharedController ? sharedController : new VirtualHidController(this)),
      m_ownsController(sharedController == nullptr),
      m_board(new VirtualBoard(config, boardVid, boardPid, this)),
      m_bootloader(new VirtualBootloader(this)) {
    m_restart.setSingleShot(true);
    connect(&m_restart, &QTimer::timeout, this, [this] {
        // The flag is read at the timeout, so it must still describe the restart that started the
        // timer.
        if (m_restartToBootloader) {
            m_controller->plug(m_bootloader);
            emit enteredBootloader();
        } else {
            m_controller->plug(m_board);
            emit returnedToBoard();
        }
    });
    connect(m_board, &VirtualBoard::firmwareUpdateRequested, this, &VirtualBench::startBootloader);
    connect(m_bootloader, &VirtualBootloader::resetRequested, this, &VirtualBench::restartBoard);
}

// The controller goes first, while the devices it may still hold are alive. A shared one
// loses this bench's devices instead.
VirtualBench::~VirtualBench() {
    if (m_ownsController) {
        delete m_controller;
        return;
    }
    m_restart.stop();
    m_controller->unplug(m_board);
    m_controller->unplug(m_bootloader);
}

void VirtualBench::setPhysicalPort(const QString &port) {
    m_board->setPhysicalPort(port);
    m_bootloader->setPhysicalPort(port);
}

void VirtualBench::plugBoard() {
    // A restart left pending would plug in its own device later, whatever the user had done with
    // the cable in between.
    m_restart.stop();
    m_controller->plug(m_board);
}

void VirtualBench::unplugBoard() {
    m_restart.stop();
    m_controller->unplug(m_board);
}

void VirtualBench::plugBootloader() {
    m_restart.stop();
    m_controller->plug(m_bootloader);
}

void VirtualBench::unplugBootloader() {
    m_restart.stop();
    m_controller->unplug(m_bootloader);
}

void VirtualBench::setReportIntervalMs(int ms) {
    m_board->setReportIntervalMs(ms);
    m_bootloader->setReportIntervalMs(ms);
}

void VirtualBench::startBootloader() {
    qCDebug(lcSimBench) << "board restarts into its bootloader";
    m_controller->unplug(m_board);
    m_restartToBootloader = true;
    // At a time scale of 0.1 the default 300 ms becomes 30 real milliseconds with no device of
    // this bench on the bus.
    m_restart.start(TimeBase::toReal(m_restartDelayMs));
}

void VirtualBench::restartBoard() {
    m_controller->unplug(m_bootloader);
    const QByteArray &flash = m_bootloader->flash();
    const std::optional<FirmwareImage::FirmwareVersion> version = FirmwareImage::readVersion(
        reinterpret_cast<const uint8_t *>(flash.constData()), std::size_t(flash.size()));
    // The version is set while the board is still off the bus, so its first answer after returning
    // already carries it. A record of LMRK followed by bytes 2 and 5 makes the board report 2.5.
    if (version) {
        m_board->setFirmwareVersion(version->major, version->minor);
        qCDebug(lcSimBench).nospace()
            << "board restarts with firmware " << int(version->major) << "." << int(version->minor);
    } else {
        qCDebug(lcSimBench) << "no version record in the flash; the board keeps its version";
    }
    m_restartToBootloader = false;
    m_restart.start(TimeBase::toReal(m_restartDelayMs));
}
