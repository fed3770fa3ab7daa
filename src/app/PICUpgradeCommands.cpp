// The upgrade window's commands: open, program, verify, device information and reset.

#include "PICUpgrade.h"
#include "app/UserPrompts.h"
#include "settings/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace {

// The platform's dialog matches patterns case-sensitively here, so the usual spellings of the
// extension are all listed.
const QString HexFileFilter = QStringLiteral("HEX Files (*.HEX *.hex *.Hex)");

} // namespace

// An import counts only for the file chosen last: a cancelled dialog clears the import flag, so
// menuProgramClick and runVerify then refuse to work even if an earlier file had been read.
void TformPICUpgrade::tbtnFileOpenClick() {
    // The scope ends on every return path, so the early returns below also give the commands back
    // and let a postponed close go ahead.
    OperationScope operation(*this);
    if (!SelectHexFile()) {
        writeLine(QStringLiteral("No file selected!"));
        SetHexImportGood(false);
        return;
    }
    // QFile must be closed before it gets another name; closing one that is not open does nothing.
    HexFile.close();
    HexFile.setFileName(PICHexFileName);
    const HexImportResult imported = m_operations.importHexFile(HexFile);
    if (imported == HexImportResult::CannotOpen) {
        UserPrompts::instance().error(
            this, QStringLiteral("Cannot open file \"%1\". %2")
                      .arg(QDir::toNativeSeparators(PICHexFileName), HexFile.errorString()));
        return;
    }
    SetHexImportGood(imported == HexImportResult::Imported);
}

bool TformPICUpgrade::SelectHexFile() {
    const QString folder = PICHexFileDir.isEmpty() ? AppPaths::hexFileStartDir() : PICHexFileDir;
    const QString chosen = UserPrompts::instance().openFileName(
        this, QStringLiteral("New HEX File"), folder, HexFileFilter);
    if (chosen.isEmpty())
        return false;
    // Name and folder change only after a real choice, so cancelling keeps the previous ones.
    PICHexFileName = chosen;
    PICHexFileDir = QFileInfo(chosen).absolutePath();
    // absolutePath() gives "/data/fw" for "/data/fw/a.hex", stored as "/data/fw/"; for a file in
    // the root it is already "/" and must not be doubled.
    if (!PICHexFileDir.endsWith(QLatin1Char('/')))
        PICHexFileDir += QLatin1Char('/');
    // Calling an empty std::function would throw.
    if (m_writeHexFileDir)
        m_writeHexFileDir(PICHexFileDir);
    return true;
}

void TformPICUpgrade::menuProgramClick() {
    OperationScope operation(*this);
    if (!HexImportGood()) {
        writeLine(QStringLiteral("Must select a hex file first!"));
        return;
    }
    if (m_operations.eraseAndProgram())
        runVerify();
}

void TformPICUpgrade::menuVerifyClick() {
    OperationScope operation(*this);
    runVerify();
}

// Opens no scope of its own: both callers already hold one.
void TformPICUpgrade::runVerify() {
    if (!HexImportGood()) {
        writeLine(QStringLiteral("No file selected!"));
        return;
    }
    m_operations.verify();
}

void TformPICUpgrade::menuGetdeviceInfoClick() {
    OperationScope operation(*this);
    // buildControls starts the console without scroll bars; the report may be longer than the
    // visible part.
    memoUpgradeConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_operations.showDeviceInfo();
}

void TformPICUpgrade::menuExtDeviceInfoClick() {
    OperationScope operation(*this);
    memoUpgradeConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_operations.showExtendedDeviceInfo();
}

// Reset PIC and Exit alike: the bootloader restarts the board's application and leaves the
// bus, and that unplug closes the window.
void TformPICUpgrade::menuResetClick() { m_operations.reset(); }
