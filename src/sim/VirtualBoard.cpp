/*
 * Simulates a charging board with two chargers that answers framed commands arriving as output
 * reports. Each report is parsed, recorded and announced before execute() acts on it, and the
 * replies go through reply(), where the configured faults are applied. Timers drive the end of a
 * charge and the debug text, which shares the input stream with the packets. Plugging in resets
 * the chargers, the uptime and the request counter, while unplugging stops the member timers.
 */
#include "VirtualBoard.h"

#include "link/BoardCommands.h"
#include "link/TimeBase.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSimBoard, "lumarek.sim.board", QtInfoMsg)

namespace {
// A padded reply runs past one report, so the program has to join two.
constexpr int OversizedPayload = 120;

QByteArray twoBytes(uint8_t first, uint8_t second) {
    QByteArray pair(2, '\0');
    pair[0] = char(first);
    pair[1] = char(second);
    return pair;
}
} // namespace

VirtualBoard::VirtualBoard(const VirtualBoardConfig &config, uint16_t vendor, uint16_t product,
                           QObject *parent)
    : VirtualDevice(vendor, product, config.name, parent) {
    for (int i = 0; i < 2; ++i) {
        m_chargeTimers[i].setSingleShot(true);
        // Timer 0 belongs to ChargerID 1, timer 1 to ChargerID 2.
        connect(&m_chargeTimers[i], &QTimer::timeout, this, [this, i] { chargingDone(i + 1); });
    }
    m_greeting.setSingleShot(true);
    connect(&m_greeting, &QTimer::timeout, this,
            [this] { printLine(QStringLiteral("VuRa board ready")); });
    connect(&m_textTimer, &QTimer::timeout, this, [this] {
        // Elapsed time is real time, so dividing by the scale gives program seconds: 2000 real ms
        // at scale 0.5 reads as 4 s.
        const qint64 seconds = qint64(m_upTime.elapsed() / 1000.0 / TimeBase::scale());
        printLine(QStringLiteral("VuRa board running, up %1 s").arg(seconds));
    });
    setConfig(config);
}

// Can be called while the board is running. Off the bus the text timer is not started here, as
// pluggedIn() does that. A new charge time counts from the next switch-on, because a running
// charge timer is left alone.
void VirtualBoard::setConfig(const VirtualBoardConfig &config) {
    m_config = config;
    setSilent(config.silent);
    if (!config.textLines)
        m_greeting.stop();
    if (!config.textLines || config.textIntervalMs <= 0)
        m_textTimer.stop();
    else if (isOnBus())
        m_textTimer.start(TimeBase::toReal(config.textIntervalMs));
}

// Changes only the configuration that the next version reply is built from; a later setConfig()
// replaces it.
void VirtualBoard::setFirmwareVersion(uint8_t major, uint8_t minor) {
    m_config.firmwareMajor = major;
    m_config.firmwareMinor = minor;
}

const VirtualCharger &VirtualBoard::charger(int chargerId) const {
    // Any id other than 2 selects charger 1, so commands have to validate the id before they get
    // here.
    return m_chargers[chargerId == 2 ? 1 : 0];
}

VirtualCharger &VirtualBoard::chargerRef(int chargerId) {
    return m_chargers[chargerId == 2 ? 1 : 0];
}

uint8_t VirtualBoard::statusByte() const {
    // Charger 1 fills bits 4 to 6 and charger 2 bits 0 to 2: states 2 and 1 give 0x21.
    return uint8_t((charger(2).state & 0x07) | ((charger(1).state & 0x07) << 4));
}

void VirtualBoard::injectBytes(const QByteArray &bytes) {
    // Cuts the stream at report boundaries without regard to packets, so the receiver has to join
    // what belongs together; the last slice may be shorter.
    for (qsizetype at = 0; at < bytes.size(); at += ReportSize)
        sendInputReport(bytes.mid(at, ReportSize));
}

void VirtualBoard::printLine(const QString &text) { injectBytes(text.toLatin1() + "\r\n"); }

void VirtualBoard::handleOutputReport(const QByteArray &report64) {
    const std::optional<ReceivedCommand> command = BoardPacketFrame::parse(report64);
    if (!command) {
        qCDebug(lcSimBoard) << "broken packet ignored:" << report64.left(8).toHex(' ');
        return;
    }
    qCDebug(lcSimBoard) << "command" << Qt::hex << command->code << command->payload.toHex(' ');
    // Recorded before execution, so refused commands appear in the list as well.
    m_received.append(*command);
    emit commandReceived(command->code, command->payload);
    execute(*command);
}

void VirtualBoard::execute(const ReceivedCommand &command) {
    const QByteArray &payload = command.payload;
    switch (command.code) {
    case cmdGetBoardType:
        answerBoardType();
        return;
    case cmdGetSerialNumber:
        reply(cmdGetSerialNumber, m_config.serial.toLatin1());
        return;
    case cmdGetFirmwareVer:
        reply(cmdGetFirmwareVer, twoBytes(m_config.firmwareMajor, m_config.firmwareMinor));
        return;
    case cmdGetAPILevel:
        reply(cmdGetAPILevel, twoBytes(m_config.apiLevel, m_config.btleLevel));
        return;
    case cmdGetStatus:
        reply(cmdGetStatus, QByteArray(1, char(statusByte())));
        return;
    case cmdSetChargerPower: {
        const int chargerId = payload.size() == 2 ? uint8_t(payload[0]) : 0;
        // A payload of the wrong size leaves the state at -1, which the check below refuses
        // whatever the id.
        const int state = payload.size() == 2 ? uint8_t(payload[1]) : -1;
        if (!validChargerId(chargerId) || (state != 0 && state != 1)) {
            refuse(command.code);
            return;
        }
        setPower(chargerId, state == 1);
        acknowledge(command.code);
        return;
    }
    case cmdSetChargerCurrent:
    case cmdStoreChargerCurrent: {
        // The words are read into a local copy, so a refused command leaves the charger's current
        // as it was.
        std::array<uint16_t, 2> words{};
        const int chargerId = payload.isEmpty() ? 0 : uint8_t(payload[0]);
        if (!validChargerId(chargerId) || !readPotWords(payload, words)) {
            refuse(command.code);
            return;
        }
        VirtualCharger &target = chargerRef(chargerId);
        target.current = words;
        // Both commands change the current in force; only the store command changes the value that
        // pluggedIn() restores.
        if (command.code == cmdStoreChargerCurrent)
            target.storedCurrent = words;
        acknowledge(command.code);
        return;
    }
    case cmdFWUpdate:
        // The board restarts at once; there is no reply.
        qCDebug(lcSimBoard) << "restarting into the bootloader";
        emit firmwareUpdateRequested();
        return;
    default:
        refuse(command.code);
        return;
    }
}

void VirtualBoard::answerBoardType() {
    // With two unanswered requests configured, the first and second get silence and the third a
    // reply. The count starts again at each plug-in.
    if (++m_boardTypeRequests <= m_config.unansweredBoardTypeRequests)
        return;
    const QByteArray payload =
        QByteArray(1, char(m_config.boardTypeLeadByte)) + m_config.name.toLatin1();
    if (m_config.boardTypeReplyDelayMs <= 0) {
        reply(cmdGetBoardType, payload);
        return;
    }
    // A late reply of a board that has left the bus meanwhile is never sent.
    QTimer::singleShot(TimeBase::toReal(m_config.boardTypeReplyDelayMs), this, [this, payload] {
        if (isOnBus())
            reply(cmdGetBoardType, payload);
    });
}

// Expects exactly five bytes: the charger id, then two words with the high byte first. On false,
// words may be partly filled and must not be used.
bool VirtualBoard::readPotWords(const QByteArray &payload, std::array<uint16_t, 2> &words) const {
    if (payload.size() != 5)
        return false;
    for (int i = 0; i < 2; ++i) {
        // Bytes 0x01 0x00 give 256. The casts to uint8_t stop a byte of 0x80 or more from being
        // sign-extended where char is signed.
        words[i] = uint16_t(uint8_t(payload[1 + 2 * i]) << 8 | uint8_t(payload[2 + 2 * i]));
        if (words[i] > PotFullScale)
            return false;
    }
    return true;
}

void VirtualBoard::setPower(int chargerId, bool on) {
    VirtualCharger &target = chargerRef(chargerId);
    // The id indexes the timers directly, so it must be 1 or 2 here.
    QTimer &timer = m_chargeTimers[chargerId - 1];
    if (!on) {
        target.powered = false;
        target.state = StateShutdown;
        timer.stop();
        return;
    }
    // Switching on a charger that is already on leaves its charge running.
    if (target.powered)
        return;
    target.powered = true;
    target.state = StateCharging;
    // A negative charge time counts as zero, and the charge then ends on a later pass of the event
    // loop, after the acknowledgement has been handed over.
    timer.start(TimeBase::toReal(std::max(0, m_config.chargeTimeMs)));
}

void VirtualBoard::chargingDone(int chargerId) {
    VirtualCharger &target = chargerRef(chargerId);
    if (!target.powered)
        return;
    // The charger stays powered, so another switch-on is ignored in setPower(); a new charge needs
    // a switch-off first.
    target.state = StateDone;
    if (m_config.textLines)
        printLine(QStringLiteral("Charger %1 done").arg(chargerId));
}

void VirtualBoard::reply(uint8_t code, const QByteArray &payload) {
    // Acknowledgements and refusals come through here too, so this setting silences them as well.
    if (m_config.onlyBoardType && code != cmdGetBoardType)
        return;
    switch (m_config.replyFault) {
    case VirtualReplyFault::None:
        sendInputReport(BoardPacketFrame::frame(code, payload));
        return;
    case VirtualReplyFault::Corrupted: {
        // The code is inverted and the end marker cut off, while the start bytes and the length
        // stay intact. The receiver finds a plausible header with an unknown code and one byte
        // fewer than the length promises.
        QByteArray packet = BoardPacketFrame::frame(uint8_t(~code), payload);
        packet.chop(1);
        sendInputReport(packet);
        return;
    }
    case VirtualReplyFault::Oversized: {
        QByteArray padded = payload;
        // Zeros fill the payload up to 120 bytes and the length byte counts them, so the frame is
        // 125 bytes long. It goes through injectBytes() to be split into reports; a payload that
        // is already longer is not padded.
        padded.append(std::max<qsizetype>(0, OversizedPayload - payload.size()), '\0');
        injectBytes(BoardPacketFrame::frame(code, padded));
        return;
    }
    }
}

void VirtualBoard::acknowledge(uint8_t code) { reply(cmdACK, QByteArray(1, char(code))); }

void VirtualBoard::refuse(uint8_t code) {
    qCDebug(lcSimBoard) << "refused command" << Qt::hex << code;
    reply(cmdNAK, QByteArray(1, char(code)));
}

void VirtualBoard::pluggedIn() {
    // A board that comes onto the bus has just powered up: chargers off, the stored current
    // in force.
    for (int chargerId = 1; chargerId <= 2; ++chargerId) {
        VirtualCharger &target = chargerRef(chargerId);
        target.powered = false;
        target.state = StateShutdown;
        target.current = target.storedCurrent;
        m_chargeTimers[chargerId - 1].stop();
    }
    m_upTime.start();
    // Each arrival on the bus goes through the configured unanswered requests afresh.
    m_boardTypeRequests = 0;
    if (!m_config.textLines)
        return;
    m_greeting.start(TimeBase::toReal(GreetingDelayMs));
    // The first periodic line comes a full interval after power-up, independently of the greeting.
    if (m_config.textIntervalMs > 0)
        m_textTimer.start(TimeBase::toReal(m_config.textIntervalMs));
}

// Charger states are left as they were, so charger() still shows them off the bus; the next
// pluggedIn() resets them.
void VirtualBoard::unplugged() {
    for (QTimer &timer : m_chargeTimers)
        timer.stop();
    m_greeting.stop();
    m_textTimer.stop();
}
