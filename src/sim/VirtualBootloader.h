#pragma once

#include "VirtualDevice.h"

#include <QByteArray>
#include <array>
#include <cstdint>

// How the virtual bootloader spoils its replies, for tests of the program's reply handling.
enum class BootReplyFault : uint8_t {
    None,
    // GET_DATA replies state a Size above the 58-byte data field.
    OversizedSize,
    // GET_DATA replies carry their data with the first byte inverted.
    CorruptedData,
    // Every reply's first byte is inverted, so none of them is recognised as a reply.
    CorruptedCode,
    // QUERY_EXTENDED_INFO goes unanswered; every other command is answered as usual.
    NoExtendedInfo,
};

// The USB HID bootloader of the virtual bench: a PIC18-like part with a program region at
// 0x1000 (0x7000 bytes) and a configuration region, one byte per device address and a
// 58-byte packet data field. It answers QUERY_DEVICE, QUERY_EXTENDED_INFO and GET_DATA,
// erases, programs and resets. Like real flash, programming only clears bits: a region must
// be erased before new data can be written over old.
class VirtualBootloader : public VirtualDevice {
    Q_OBJECT
  public:
    static constexpr uint16_t VendorId = 0x04D8;
    static constexpr uint16_t ProductId = 0x003C;

    static constexpr uint8_t PacketDataFieldSize = 58;
    static constexpr uint8_t BytesPerAddress = 1;
    static constexpr uint32_t ProgramStart = 0x1000;
    static constexpr uint32_t ProgramLength = 0x7000;
    static constexpr uint32_t ConfigStart = 0x300000;
    static constexpr uint32_t ConfigLength = 14;
    static constexpr uint8_t VersionFlag = 0x01;
    static constexpr uint16_t BootloaderSize = 0x1000;
    static constexpr uint32_t ErasePageSize = 64;
    static constexpr uint32_t SignatureAddress = 0x1006;
    static constexpr uint16_t SignatureValue = 0x600D;
    // Low and high mask of each of the seven configuration words.
    static constexpr std::array<uint8_t, 14> ConfigMasks = {
        0x3F, 0xCF, 0x3F, 0x1F, 0x00, 0x87, 0xC5, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
    // Program milliseconds an erase keeps the part busy (28 KB in 64-byte rows).
    static constexpr int DefaultEraseTimeMs = 1000;

    explicit VirtualBootloader(QObject *parent = nullptr);

    // Flash indexed by device address, 0 up to the end of the program region. Below the
    // program region lies the bootloader itself, which nothing overwrites.
    const QByteArray &flash() const { return m_flash; }
    // The configuration region's bytes.
    const QByteArray &configBytes() const { return m_config; }
    // Puts bytes into the program region as if they had been flashed before (an
    // application already present); bytes outside the region are left out.
    void loadFlash(uint32_t address, const QByteArray &bytes);

    int eraseTimeMs() const { return m_eraseTimeMs; }
    void setEraseTimeMs(int ms) { m_eraseTimeMs = ms < 0 ? 0 : ms; }

    uint16_t applicationVersion() const { return m_applicationVersion; }
    void setApplicationVersion(uint16_t version) { m_applicationVersion = version; }

    BootReplyFault replyFault() const { return m_replyFault; }
    void setReplyFault(BootReplyFault fault) { m_replyFault = fault; }
    // The Size that OversizedSize puts into GET_DATA replies.
    void setOversizedSize(uint8_t size) { m_oversizedSize = size; }

    // Data written but not yet committed to flash (awaiting PROGRAM_COMPLETE).
    bool hasPendingWrite() const { return !m_pending.isEmpty(); }

  signals:
    // RESET_DEVICE: the part restarts its application; the bench takes it off the bus.
    void resetRequested();
    // Every command read, in order, with its address and size.
    void commandReceived(quint8 command, quint32 address, quint8 size);

  protected:
    void handleOutputReport(const QByteArray &report64) override;
    void unplugged() override;

  private:
    void answerQuery();
    void answerExtendedQuery();
    void answerGetData(uint32_t address, uint8_t size);
    void erase();
    void program(uint32_t address, const QByteArray &data);
    void commitPending();
    uint8_t readByte(uint32_t address) const;
    void reply(QByteArray report);

    QByteArray m_flash;
    QByteArray m_config;
    // A run of contiguous program data held back until PROGRAM_COMPLETE, as the part
    // collects a write block before it burns it.
    uint32_t m_pendingAddress = 0;
    QByteArray m_pending;
    int m_eraseTimeMs = DefaultEraseTimeMs;
    uint16_t m_applicationVersion = 0x0106;
    BootReplyFault m_replyFault = BootReplyFault::None;
    uint8_t m_oversizedSize = 200;
};
