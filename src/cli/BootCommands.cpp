// info, flash, verify and read on a checked-out bootloader, through the engine.

#include "BoardJob.h"

#include "AddressText.h"
#include "ReadDestination.h"

#include "link/SerialProcesses.h"
#include "upgrade/HexExport.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <algorithm>

namespace {

// Returning a reference is sound because the BoardPhase strings live as long as the program.
// Verify leaves the switch for the last return, which also serves values that have no case.
const QString &phaseName(FirmwarePhase phase) {
    switch (phase) {
    case FirmwarePhase::Erase:
        return BoardPhase::Erase;
    case FirmwarePhase::Program:
        return BoardPhase::Program;
    case FirmwarePhase::Verify:
        break;
    }
    return BoardPhase::Verify;
}

// Opens and closes the progress phases as the engine reports them, and tells the job.
class PhaseTracker {
  public:
    using Reached = std::function<void(const QString &phase, uint32_t done, uint32_t total)>;
    PhaseTracker(CliOutput &output, Reached reached)
        : m_output(output), m_reached(std::move(reached)) {}
    // Closes a phase left open by an early exit. After an explicit finish it does nothing, because
    // m_open is already false.
    ~PhaseTracker() { finish(QStringLiteral("stopped")); }

    void report(FirmwarePhase phase, uint32_t done, uint32_t total) {
        // m_open has to be tested as well, since m_phase starts out as Erase and a first erase
        // report would otherwise look like no change. The reports erase, erase, program open
        // erase, keep it, then close it as "done" and open program.
        if (!m_open || phase != m_phase) {
            finish(QStringLiteral("done"));
            m_phase = phase;
            m_open = true;
            m_output.startPhase(phaseName(phase));
        }
        // The job is told even when total is 0, so the phase is recorded before there are blocks
        // to count; the progress display waits for a real total.
        m_reached(phaseName(phase), done, total);
        if (total > 0)
            m_output.progress(done, total);
    }
    void finish(const QString &outcome) {
        if (!m_open)
            return;
        m_open = false;
        m_output.endPhase(outcome);
    }

  private:
    CliOutput &m_output;
    Reached m_reached;
    FirmwarePhase m_phase = FirmwarePhase::Erase;
    bool m_open = false;
};

} // namespace

bool BoardJob::deviceFault() {
    const QString why = m_console.lastLine();
    // A null BootLoaderHID means that the bootloader has left the bus. The message says so itself
    // unless the console's last line already does, which avoids telling it twice.
    if (!linkState().BootLoaderHID && !why.contains(QLatin1String("left the bus")))
        return fail(
            ExitCode::DeviceFault,
            QStringLiteral("the bootloader on port %1 left the bus (%2)").arg(m_result.port, why));
    if (!linkState().BootLoaderHID)
        return fail(ExitCode::DeviceFault, QStringLiteral("port %1: %2").arg(m_result.port, why));
    return fail(ExitCode::DeviceFault, m_console.lastLine());
}

// The returned listener captures this, so it must not outlive the job. It calls reach only when
// the phase changes, although the engine reports one phase many times.
BoardJob::PhaseListener BoardJob::tracked() {
    return [this](const QString &phase, uint32_t done, uint32_t total) {
        if (phase != m_result.phase)
            reach(phase);
        if (total > 0)
            progress(done, total);
    };
}

// The connection is made once here for all the commands, so the methods below start from a
// bootloader that has answered. A command other than the three named ends up in read.
bool BoardJob::runOnBootloader() {
    reach(BoardPhase::Connect);
    m_operations.start();
    if (!m_operations.connect())
        return fail(ExitCode::DeviceFault,
                    QStringLiteral("no answer from the bootloader on port %1 (%2)")
                        .arg(m_result.port, m_console.lastLine()));
    if (m_options.command == QLatin1String("info"))
        return info();
    if (m_options.command == QLatin1String("flash"))
        return flash();
    if (m_options.command == QLatin1String("verify"))
        return verify();
    return read();
}

bool BoardJob::importFile() {
    const auto &ranges = bootState().DeviceData.MemoryRanges;
    // The text is parsed again although it was checked before, because the import is what sets up
    // the program image and the summary for the bootloader now connected.
    m_operations.importHexText(m_firmware->text());
    const HexSummary &imported = m_operations.lastImport();
    // The file was checked before any board was touched; this is the same bytes again.
    if (!imported.error.isEmpty())
        return fail(ExitCode::HexError, QStringLiteral("%1, line %2: %3")
                                            .arg(m_firmware->path())
                                            .arg(imported.errorLine)
                                            .arg(imported.error));
    m_output.line(QStringLiteral("%1:").arg(m_firmware->fileName()));
    for (const QString &line : m_firmware->regionLines(imported, ranges))
        m_output.line(line);
    // The warnings go into the result as well as to the output, so they also reach the JSON a
    // parent process reads.
    m_result.warnings = m_firmware->regionWarnings(imported);
    for (const QString &warning : m_result.warnings)
        m_output.warning(warning);
    // Whether the file suits this bootloader's regions can be told only now that they are known.
    // flash calls this method before it erases, so a file refused here leaves the firmware in
    // place.
    const QString problem = m_firmware->programRegionProblem(imported, ranges);
    if (!problem.isEmpty())
        return fail(ExitCode::HexError, problem);
    return true;
}

namespace {
// The program region's image as the flash writes it (0xFF where the file has none).
QByteArray programImageSha256() {
    const BootloaderState &state = bootState();
    const MemoryRangeRec &range = state.DeviceData.MemoryRanges[MemProgram];
    const ProgramDataType &image = state.ProgramData;
    // MemoryEnd is exclusive and is cut to the image's size, so the hash stays within the buffer.
    // A region from 0x1000 to 0x5000 with an image of 0x3000 bytes hashes the 0x2000 bytes from
    // 0x1000 on; an image that ends at or before the start gives an empty text.
    const uint64_t end = std::min<uint64_t>(range.MemoryEnd, image.size());
    if (range.MemoryRange != MemProgram || end <= range.MemoryStart)
        return {};
    return QCryptographicHash::hash(
               QByteArrayView(reinterpret_cast<const char *>(image.data()) + range.MemoryStart,
                              qsizetype(end - range.MemoryStart)),
               QCryptographicHash::Sha256)
        .toHex();
}
} // namespace

bool BoardJob::flash() {
    if (!importFile())
        return false;
    m_output.event(QStringLiteral("image"),
                   {{QStringLiteral("sha256"), QString::fromLatin1(programImageSha256())}});
    if (m_options.skipCurrent) {
        m_output.startPhase(BoardPhase::Compare);
        reach(BoardPhase::Compare);
        // The engine's own phase argument is ignored, so this read-back shows as the compare phase
        // and not as the verify that may follow programming.
        m_operations.setProgress([this](FirmwarePhase, uint32_t done, uint32_t total) {
            if (total > 0) {
                m_output.progress(done, total);
                progress(done, total);
            }
        });
        const VerifyResult current = m_operations.verify();
        m_operations.setProgress({});
        m_output.endPhase(current.passed() ? QStringLiteral("current") : QStringLiteral("differs"));
        // A failed read-back is not the same as a difference: it ends the command here, while the
        // old firmware is still whole. Only a complete read that differs goes on to the erase.
        if (!current.readBack)
            return deviceFault();
        if (current.passed()) {
            m_result.message = QStringLiteral("Already current: the program region holds the "
                                              "file's image; nothing was erased");
            m_output.event(QStringLiteral("current"));
            m_output.line(m_result.message);
            return true;
        }
    }
    {
        // The block gives the tracker a short life: it is gone before verify below creates its
        // own. The engine's callback holds a reference to it, so setProgress({}) has to run before
        // the block ends, on the failing path too.
        PhaseTracker phases(m_output, tracked());
        m_operations.setProgress([&phases](FirmwarePhase phase, uint32_t done, uint32_t total) {
            phases.report(phase, done, total);
        });
        const bool programmed = m_operations.eraseAndProgram();
        phases.finish(programmed ? QStringLiteral("done") : QStringLiteral("failed"));
        m_operations.setProgress({});
        if (!programmed)
            return deviceFault();
    }
    if (m_options.noVerify) {
        m_result.message = QStringLiteral("Program Complete!");
        return true;
    }
    return verify();
}

// Reached as a command of its own or as the last step of flash. In the second case the file is
// already imported, and importing again would print its regions and warnings twice.
bool BoardJob::verify() {
    if (m_options.command == QLatin1String("verify") && !importFile())
        return false;
    PhaseTracker phases(m_output, tracked());
    m_operations.setProgress([&phases](FirmwarePhase phase, uint32_t done, uint32_t total) {
        phases.report(phase, done, total);
    });
    const VerifyResult result = m_operations.verify();
    m_operations.setProgress({});
    phases.finish(result.passed() ? QStringLiteral("passed") : QStringLiteral("failed"));
    // readBack is tested before the comparison counts: a broken read is a device fault, while
    // VerifyMismatch is kept for a full read whose bytes differ.
    if (!result.readBack)
        return deviceFault();
    if (result.passed()) {
        m_result.message = QStringLiteral("Verify passed!");
        return true;
    }
    const BootloaderState &state = bootState();
    QStringList addresses;
    for (uint32_t address : result.firstDifferences) {
        // The two images may differ in length, so an address beyond the end of one shows as "--"
        // instead of being read out of bounds. A byte of 10 shows as "0A".
        const auto byteAt = [address](const ProgramDataType &image) {
            return address < image.size()
                       ? QStringLiteral("%1").arg(image[address], 2, 16, QLatin1Char('0')).toUpper()
                       : QStringLiteral("--");
        };
        addresses << QStringLiteral("%1 (device %2, file %3)")
                         .arg(addressText(address), byteAt(state.ReadBackData),
                              byteAt(state.ProgramData));
    }
    m_output.line(QStringLiteral("First differing addresses: ") +
                  addresses.join(QStringLiteral(", ")));
    return fail(ExitCode::VerifyMismatch,
                QStringLiteral("Verify failed! %1 bytes differ, the first at %2")
                    .arg(result.differences)
                    .arg(result.firstDifferences.empty()
                             ? QStringLiteral("?")
                             : addressText(result.firstDifferences.front())));
}

bool BoardJob::read() {
    const BootloaderState &state = bootState();
    const MemoryRangeRec &range = state.DeviceData.MemoryRanges[MemProgram];
    // The table entry counts only if it carries the MemProgram type itself and spans at least one
    // byte. As the end is exclusive, 0x1000 to 0x1000 is an empty region.
    if (range.MemoryRange != MemProgram || range.MemoryEnd <= range.MemoryStart)
        return fail(ExitCode::DeviceFault,
                    QStringLiteral("the bootloader reports no program region"));
    reach(BoardPhase::Read);
    m_output.startPhase(BoardPhase::Read);
    // The bytes arrive in the shared bootloader state, not in a return value; state is a reference
    // to it, so the export below sees them. Progress goes both to the job's listener and to the
    // output.
    const bool readBack = GetData(range.MemoryStart, range.MemoryEnd, PacketDataFieldSize(state),
                                  BytesPerAddress(state), [this](uint32_t done, uint32_t total) {
                                      progress(done, total);
                                      m_output.progress(done, total);
                                  });
    m_output.endPhase(readBack ? QStringLiteral("done") : QStringLiteral("failed"));
    if (!readBack)
        return deviceFault();

    // The text is built and written only after the whole region has been read, so a read that
    // breaks off leaves the destination alone.
    const QByteArray text = ExportHexFile(state.ReadBackData, range.MemoryStart, range.MemoryEnd);
    QString error;
    if (!ReadDestination::write(m_destination, text, m_options.force, error))
        return fail(ExitCode::HexError, error);
    // The byte count is the exclusive end minus the start: 0x1000 to 0x5000 gives 16384.
    m_result.message = QStringLiteral("Program region %1 (%2 bytes) written to %3")
                           .arg(regionSpanText(range))
                           .arg(uint64_t(range.MemoryEnd) - range.MemoryStart)
                           .arg(m_destination == ReadDestination::StandardOutput
                                    ? QStringLiteral("standard output")
                                    : m_destination);
    m_output.line(m_result.message);
    return true;
}

bool BoardJob::info() {
    reach(BoardPhase::Info);
    // Throws away the lines gathered while connecting, so that the message holds just what the two
    // calls below print. The second call is skipped if the first one fails.
    m_console.takeLines();
    const bool shown = m_operations.showDeviceInfo() && m_operations.showExtendedDeviceInfo();
    const QStringList lines = m_console.takeLines();
    if (!shown)
        return fail(ExitCode::DeviceFault, m_console.lastLine());
    m_result.message = lines.join(QLatin1Char('\n'));
    return true;
}
