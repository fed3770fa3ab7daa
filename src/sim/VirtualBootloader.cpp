/*
 * Plays a device-side bootloader: decodes one 64-byte command at a time, keeps flash and
 * configuration bytes in memory, and answers the two queries and data reads. Erase, program,
 * program-complete and reset send no reply. Program data first gather in m_pending and reach
 * memory through commitPending, either on program-complete or when a new address breaks the run,
 * so a host that reads back before that sees the old bytes. Replies pass through reply, where the
 * code fault is applied, and then wait in the base class's queue.
 */
#include "VirtualBootloader.h"

#include <QLoggingCategory>
#include <algorithm>

// Info is the lowest level on by default, so the qCDebug lines below stay quiet until debug output
// is switched on for this category.
Q_LOGGING_CATEGORY(lcSimBoot, "lumarek.sim.bootloader", QtInfoMsg)

namespace {

// The part's own command codes; kept apart from the host's so that each checks the other.
constexpr uint8_t CmdQuery = 0x02;
constexpr uint8_t CmdErase = 0x04;
constexpr uint8_t CmdProgram = 0x05;
constexpr uint8_t CmdProgramComplete = 0x06;
constexpr uint8_t CmdGetData = 0x07;
constexpr uint8_t CmdReset = 0x08;
constexpr uint8_t CmdQueryExtended = 0x0C;

constexpr uint8_t RegionProgram = 1;
constexpr uint8_t RegionConfig = 3;
// Bytes 0 to 5 hold the command, the four address bytes and the size, which leaves 64 - 6 = 58
// bytes for data.
constexpr int DataFieldStart = 6;

// Reads from the highest byte down, shifting as it goes: 00 10 00 00 gives 0x1000. The caller must
// ensure that four bytes exist from at onwards.
uint32_t readLittleEndian32(const QByteArray &report, int at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(report[at + i]);
    return value;
}

// Writes the lowest byte first and drops what does not fit: 0x7000 in four bytes becomes 00 70 00
// 00.
void putLittleEndian(QByteArray &report, int at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        report[at + i] = char(uint8_t(value >> (8 * i)));
}

} // namespace

VirtualBootloader::VirtualBootloader(QObject *parent)
    : VirtualDevice(VendorId, ProductId, QStringLiteral("bootloader"), parent),
      m_flash(int(ProgramStart + ProgramLength), char(0xFF)), m_config(int(ConfigLength), '\0') {
    // The bootloader's own code: anything but blank, so that a read of it stands out.
    for (uint32_t i = 0; i < ProgramStart; ++i)
        m_flash[i] = char(uint8_t(i * 7 + 0x12));
    for (int i = 0; i < m_config.size(); ++i)
        m_config[i] = char(ConfigMasks[i]);
}

// Replaces bytes outright, without the bit-clearing rule of commitPending. The 64-bit sum keeps an
// address near the top of the 32-bit range from wrapping round into the program region.
void VirtualBootloader::loadFlash(uint32_t address, const QByteArray &bytes) {
    for (int i = 0; i < bytes.size(); ++i) {
        const uint64_t at = uint64_t(address) + uint64_t(i);
        if (at >= ProgramStart && at < uint64_t(m_flash.size()))
            m_flash[int(at)] = bytes[i];
    }
}

void VirtualBootloader::handleOutputReport(const QByteArray &report64) {
    if (report64.size() < ReportSize)
        return;
    const uint8_t command = uint8_t(report64[0]);
    const uint32_t address = readLittleEndian32(report64, 1);
    const uint8_t size = uint8_t(report64[5]);
    // Emitted before the command runs, and for unknown codes too, so a directly connected receiver
    // still sees the memory as it was.
    emit commandReceived(command, address, size);

    switch (command) {
    case CmdQuery:
        answerQuery();
        break;
    case CmdQueryExtended:
        if (m_replyFault != BootReplyFault::NoExtendedInfo)
            answerExtendedQuery();
        break;
    case CmdErase:
        erase();
        break;
    case CmdProgram: {
        // The data are right-justified: they end at the last byte of the report.
        const int n = std::min<int>(size, ReportSize - DataFieldStart);
        // A size of 16 takes bytes 48 to 63; a size of 200 is cut to 58 and takes bytes 6 to 63.
        program(address, report64.mid(ReportSize - n, n));
        break;
    }
    case CmdProgramComplete:
        commitPending();
        break;
    case CmdGetData:
        answerGetData(address, size);
        break;
    case CmdReset:
        // Data not yet committed are lost on a reset; a host must send program-complete first to
        // keep them.
        m_pending.clear();
        qCDebug(lcSimBoot) << "reset: the application starts";
        emit resetRequested();
        break;
    default:
        qCDebug(lcSimBoot, "unknown command %02X ignored", command);
        break;
    }
}

// Only the uncommitted data go with the power; flash and configuration survive for the next
// plug-in.
void VirtualBootloader::unplugged() { m_pending.clear(); }

void VirtualBootloader::answerQuery() {
    QByteArray report(ReportSize, '\0');
    report[0] = char(CmdQuery);
    report[1] = char(PacketDataFieldSize);
    // The region list follows from byte 3, nine bytes each: type, start and length. The bytes
    // after the second region stay zero.
    report[2] = char(BytesPerAddress);
    report[3] = char(RegionProgram);
    putLittleEndian(report, 4, ProgramStart, 4);
    putLittleEndian(report, 8, ProgramLength, 4);
    report[12] = char(RegionConfig);
    putLittleEndian(report, 13, ConfigStart, 4);
    putLittleEndian(report, 17, ConfigLength, 4);
    report[57] = char(VersionFlag);
    reply(report);
}

void VirtualBootloader::answerExtendedQuery() {
    QByteArray report(ReportSize, '\0');
    report[0] = char(CmdQueryExtended);
    putLittleEndian(report, 1, BootloaderSize, 2);
    putLittleEndian(report, 3, m_applicationVersion, 2);
    putLittleEndian(report, 5, SignatureAddress, 4);
    putLittleEndian(report, 9, SignatureValue, 2);
    putLittleEndian(report, 11, ErasePageSize, 4);
    for (int i = 0; i < int(ConfigMasks.size()); ++i)
        report[15 + i] = char(ConfigMasks[i]);
    reply(report);
}

void VirtualBootloader::answerGetData(uint32_t address, uint8_t size) {
    const int n = std::min<int>(size, ReportSize - DataFieldStart);
    QByteArray report(ReportSize, '\0');
    report[0] = char(CmdGetData);
    putLittleEndian(report, 1, address, 4);
    report[5] = char(n);
    for (int i = 0; i < n; ++i)
        report[ReportSize - n + i] = char(readByte(address + uint32_t(i)));
    // Only the stated size changes here; the report still carries n data bytes at its end.
    if (m_replyFault == BootReplyFault::OversizedSize)
        report[5] = char(m_oversizedSize);
    // With n = 0 there is no data byte, and the index would be 64, one past the end of the report.
    if (m_replyFault == BootReplyFault::CorruptedData && n > 0)
        report[ReportSize - n] = char(~uint8_t(report[ReportSize - n]));
    reply(report);
}

void VirtualBootloader::erase() {
    m_pending.clear();
    // Blanks from 0x1000 to the end; the bootloader's bytes below and the configuration bytes are
    // untouched.
    std::fill(m_flash.begin() + int(ProgramStart), m_flash.end(), char(0xFF));
    // The part answers nothing until the rows are erased.
    busyFor(m_eraseTimeMs);
    qCDebug(lcSimBoot) << "program region erased";
}

void VirtualBootloader::program(uint32_t address, const QByteArray &data) {
    // With 16 bytes pending at 0x1000, data for 0x1010 join the run, while data for 0x1020 commit
    // it first and start a new one.
    if (!m_pending.isEmpty() && uint64_t(m_pendingAddress) + uint64_t(m_pending.size()) != address)
        commitPending();
    if (m_pending.isEmpty())
        m_pendingAddress = address;
    m_pending.append(data);
}

void VirtualBootloader::commitPending() {
    for (int i = 0; i < m_pending.size(); ++i) {
        const uint64_t at = uint64_t(m_pendingAddress) + uint64_t(i);
        const uint8_t byte = uint8_t(m_pending[i]);
        // Flash can only lose bits: 0xF0 written over 0x0F leaves 0x00, while over an erased 0xFF
        // it is stored as is. Configuration bytes are simply replaced, so they need no erase.
        if (at >= ProgramStart && at < uint64_t(m_flash.size()))
            m_flash[int(at)] = char(uint8_t(m_flash[int(at)]) & byte);
        else if (at >= ConfigStart && at < uint64_t(ConfigStart) + ConfigLength)
            m_config[int(at - ConfigStart)] = char(byte);
        else
            qCDebug(lcSimBoot, "write to %08llX outside the writable regions ignored",
                    static_cast<unsigned long long>(at));
    }
    m_pending.clear();
}

uint8_t VirtualBootloader::readByte(uint32_t address) const {
    if (address < uint32_t(m_flash.size()))
        return uint8_t(m_flash[int(address)]);
    // The subtraction comes after the lower bound check because unsigned values would wrap below
    // ConfigStart. Addresses outside both memories read as 0xFF, like blank flash.
    if (address >= ConfigStart && address - ConfigStart < ConfigLength)
        return uint8_t(m_config[int(address - ConfigStart)]);
    return 0xFF;
}

// Takes the report by value so that the fault alters a copy of its own.
void VirtualBootloader::reply(QByteArray report) {
    if (m_replyFault == BootReplyFault::CorruptedCode)
        report[0] = char(~uint8_t(report[0]));
    sendInputReport(report);
}
