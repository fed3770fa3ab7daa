// The upgrade window's commands: open, program, verify, device information and reset.

#include "upgrade/DeviceInfoText.h"
#include "PICUpgrade.h"
#include "app/AppPaths.h"
#include "app/UserPrompts.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace {

// The platform's dialog matches patterns case-sensitively here, so the usual spellings of the
// extension are all listed.
const QString HexFileFilter = QStringLiteral("HEX Files (*.HEX *.hex *.Hex)");

} // namespace

void TformPICUpgrade::tbtnFileOpenClick() {
    OperationScope operation(*this);
    if (!SelectHexFile()) {
        writeLine(QStringLiteral("No file selected!"));
        SetHexImportGood(false);
        return;
    }
    HexFile.close();
    HexFile.setFileName(PICHexFileName);
    if (!HexFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        UserPrompts::instance().error(
            this, QStringLiteral("Cannot open file \"%1\". %2")
                      .arg(QDir::toNativeSeparators(PICHexFileName), HexFile.errorString()));
        return;
    }
    SetHexImportGood(ImportHexFile(HexFile));
}

bool TformPICUpgrade::SelectHexFile() {
    const QString folder = PICHexFileDir.isEmpty() ? AppPaths::hexFileStartDir() : PICHexFileDir;
    const QString chosen = UserPrompts::instance().openFileName(
        this, QStringLiteral("New HEX File"), folder, HexFileFilter);
    if (chosen.isEmpty())
        return false;
    PICHexFileName = chosen;
    PICHexFileDir = QFileInfo(chosen).absolutePath();
    if (!PICHexFileDir.endsWith(QLatin1Char('/')))
        PICHexFileDir += QLatin1Char('/');
    if (m_writeHexFileDir)
        m_writeHexFileDir(PICHexFileDir);
    return true;
}

void TformPICUpgrade::menuProgramClick() {
    OperationScope operation(*this);
    const BootloaderState &state = bootState();
    const MemoryRangeRec &range = state.DeviceData.MemoryRanges[MemProgram];
    const uint32_t start = range.MemoryStart;
    const uint32_t end = range.MemoryEnd;
    if (!HexImportGood()) {
        writeLine(QStringLiteral("Must select a hex file first!"));
        return;
    }

    showBusyProgress(QStringLiteral("Erasing..."));
    if (!EraseDevice())
        return;
    // The bootloader answers nothing while it erases: the query's reply marks the end.
    bootState().PICResponseReceived = false;
    QueryDevice();
    if (!waitForEraseReply()) {
        writeLine(bootloaderGone()
                      ? QStringLiteral("Erase did not complete: the bootloader left the bus")
                      : QStringLiteral("Erase did not complete: no reply from the bootloader"));
        return;
    }
    writeLine(QStringLiteral("Erase Complete!"));

    Program(start, end, PacketDataFieldSize(state), uint8_t(state.BytesPerAddressProgram),
            uint8_t(state.BytesPerWordProgram), [this](uint32_t done, uint32_t total) {
                showBlockProgress(QStringLiteral("Programming: block %v of %m"), done, total);
            });
    writeLine(QStringLiteral("Program Complete!"));
    runVerify();
}

void TformPICUpgrade::menuVerifyClick() {
    OperationScope operation(*this);
    runVerify();
}

void TformPICUpgrade::runVerify() {
    if (!HexImportGood()) {
        writeLine(QStringLiteral("No file selected!"));
        return;
    }
    writeLine(QStringLiteral("Beginning verify, please wait....."));
    const BootloaderState &state = bootState();
    const MemoryRangeRec &range = state.DeviceData.MemoryRanges[MemProgram];
    showBusyProgress(QStringLiteral("Verifying..."));
    const bool readBack =
        GetData(range.MemoryStart, range.MemoryEnd, PacketDataFieldSize(state),
                BytesPerAddress(state), [this](uint32_t done, uint32_t total) {
                    showBlockProgress(QStringLiteral("Verifying: block %v of %m"), done, total);
                });
    // An incomplete read-back proves nothing about the device: it fails without a compare.
    if (!readBack) {
        writeLine(QStringLiteral("Verify failed!"));
        return;
    }
    VerifyBuffers();
}

bool TformPICUpgrade::VerifyBuffers() {
    const BootloaderState &state = bootState();
    const MemoryRangeRec &range = state.DeviceData.MemoryRanges[MemProgram];
    const ProgramDataType &written = state.ProgramData;
    const ProgramDataType &read = state.ReadBackData;
    bool result = true;
    // An address outside either image cannot be shown to match, so it counts as different.
    for (uint64_t a = range.MemoryStart; a < range.MemoryEnd; ++a) {
        if (a >= written.size() || a >= read.size() || read[a] != written[a])
            result = false;
    }
    writeLine(result ? QStringLiteral("Verify passed!") : QStringLiteral("Verify failed!"));
    return result;
}

void TformPICUpgrade::menuGetdeviceInfoClick() {
    OperationScope operation(*this);
    memoUpgradeConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetTimerPICExpired(false);
    QueryDevice();
    if (!WaitForReply()) {
        writeLine(QStringLiteral("Unable to retrieve Device info!"));
        return;
    }
    for (const QString &line : DeviceInfoText::deviceInfoLines(bootState().BootInfo))
        writeLine(line);
}

void TformPICUpgrade::menuExtDeviceInfoClick() {
    OperationScope operation(*this);
    memoUpgradeConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetTimerPICExpired(false);
    QueryExtendedInfo();
    if (!WaitForReply()) {
        writeLine(QStringLiteral("Unable to retrieve Ext Device info!"));
        return;
    }
    for (const QString &line : DeviceInfoText::extendedDeviceInfoLines(bootState().ExtBootInfo))
        writeLine(line);
}

// Reset PIC and Exit alike: the bootloader restarts the board's application and leaves the
// bus, and that unplug closes the window.
void TformPICUpgrade::menuResetClick() { ResetDevice(); }
