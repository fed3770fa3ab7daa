#pragma once

#include <QString>

// What the bootloader code reaches in the upgrade window: its console, and the HEX import's
// error report. The window registers itself once; tests register a capture.
class UpgradeConsole {
  public:
    virtual ~UpgradeConsole() = default;

    // One line of the upgrade console.
    virtual void writeLine(const QString &line) = 0;
    // The HEX import stopped at a bad line. The window closes the HEX file and writes
    // "Error: " followed by the message.
    virtual void ErrorInHexFile(const QString &ErrorMsg) = 0;
};

// The console every bootloader operation writes to; nullptr (the start) sends the lines to
// the log only.
void setUpgradeConsole(UpgradeConsole *console);
UpgradeConsole *upgradeConsole();

// Writes one console line (and logs it).
void writeUpgradeLine(const QString &line);
