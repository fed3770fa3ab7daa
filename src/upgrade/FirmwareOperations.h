#pragma once

#include "BootloaderState.h"
#include "HexSummary.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFile;

// The passes of a firmware operation that report progress.
enum class FirmwarePhase { Erase, Program, Verify };

// What a verify of the program region found.
struct VerifyResult {
    // The whole program region was read back; without it nothing was compared.
    bool readBack = false;
    // Addresses of the program region whose read-back byte differs from the image.
    uint64_t differences = 0;
    // The first of them, ascending; at most FirmwareOperations::ListedDifferences.
    std::vector<uint32_t> firstDifferences;

    bool passed() const { return readBack && differences == 0; }
};

// How a HEX file import ended.
enum class HexImportResult { Imported, NotImported, CannotOpen };

// The firmware operations on the bootloader held as BootLoaderHID, the same for the upgrade
// window and a console program: connecting, importing a HEX file, erase and program, verify,
// the two device-information commands and reset. Lines go to the upgrade console; every wait
// sleeps in the event loop, is bounded, and ends at once when the bootloader leaves the bus.
// The caller hands every bootloader packet to DispatchBootPacket meanwhile.
class FirmwareOperations {
  public:
    // Program milliseconds of the response time-out.
    static constexpr int PICResponseTimeoutMs = 1000;
    // Program milliseconds allowed for the erase: a PIC18 erases its 28 KB in about a second.
    static constexpr int EraseReplyTimeoutMs = 10000;
    // Differing addresses a verify lists.
    static constexpr size_t ListedDifferences = 16;

    // A phase has started (total 0), or done of its total blocks are handled.
    using PhaseProgress = std::function<void(FirmwarePhase phase, uint32_t done, uint32_t total)>;

    FirmwareOperations();
    ~FirmwareOperations();
    FirmwareOperations(const FirmwareOperations &) = delete;
    FirmwareOperations &operator=(const FirmwareOperations &) = delete;

    void setProgress(PhaseProgress progress) { m_progress = std::move(progress); }

    // The response time-out. Setting it unexpired starts the timer unless it runs already, so
    // the time-out counts from the first of several requests, and clears PICResponseReceived.
    bool responseExpired() const { return m_responseExpired; }
    void setResponseExpired(bool expired);
    // The timer that times the responses: one of the engine's own unless the caller shows
    // its own (a window's timer, visible to its user). Its tick expires the response.
    void setResponseTimer(QTimer &timer);
    QTimer &responseTimer() { return *m_responseTimer; }

    // A new session with the bootloader now held: waits run again.
    void start();
    // The bootloader has left: every wait ends and nothing more is sent.
    void stop();

    // QUERY_DEVICE and QUERY_EXTENDED_INFO within the response time-out, then both images
    // sized after the first region of the query reply. Writes "Device bootloader
    // connected..." or "Device bootloader connection FAILED!".
    bool connect();
    // Bytes of each image after the last connection.
    uint32_t imageSize() const { return m_imageSize; }
    // The regions of the last query reply, indexed by type (MemNone: none in that slot).
    const std::array<MemoryRangeRec, MemRangeCount> &regions() const;

    // Opens the file as the import reads it (bytes as they are, every line end kept) and
    // imports it into ProgramData.
    HexImportResult importHexFile(QFile &file);
    // Imports a HEX file already read into memory (a file checked once for many boards).
    HexImportResult importHexText(const QByteArray &text);
    // What the last import did with each data byte of its file.
    const HexSummary &lastImport() const { return m_lastImport; }

    // Erases the device, waits for the erase to end, then writes the program region of
    // ProgramData. False, with the reason on the console, when it stopped before the end.
    bool eraseAndProgram();
    // Reads the program region back and compares it with ProgramData; writes "Verify
    // passed!" or "Verify failed!".
    VerifyResult verify();
    // The bootloader's device information, or "Unable to retrieve ..." after the time-out.
    bool showDeviceInfo();
    bool showExtendedDeviceInfo();
    void reset();

  private:
    bool bootloaderGone() const;
    bool waitForReply();
    bool waitForEraseReply();
    bool sizeImages();
    VerifyResult compareImages() const;
    void report(FirmwarePhase phase, uint32_t done, uint32_t total) const;

    std::unique_ptr<QTimer> m_ownTimer;
    QTimer *m_responseTimer = nullptr;
    QMetaObject::Connection m_responseTick;
    bool m_responseExpired = true;
    bool m_stopped = false;
    uint32_t m_imageSize = 0;
    HexSummary m_lastImport;
    PhaseProgress m_progress;
};
