/*
 * Keeps one pointer to the registered console, which it does not own, and sends each line to the
 * log before that console.
 */
#include "UpgradeConsole.h"

#include "BootLog.h"

namespace {
UpgradeConsole *g_console = nullptr;
}

void setUpgradeConsole(UpgradeConsole *console) { g_console = console; }

UpgradeConsole *upgradeConsole() { return g_console; }

void writeUpgradeLine(const QString &line) {
    qCDebug(lcBoot).noquote() << "console:" << line;
    if (g_console)
        g_console->writeLine(line);
}
