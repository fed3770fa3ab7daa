#include "CliConsole.h"

CliConsole::CliConsole(CliOutput &output) : m_output(output) { setUpgradeConsole(this); }

CliConsole::~CliConsole() {
    if (upgradeConsole() == this)
        setUpgradeConsole(nullptr);
}

void CliConsole::writeLine(const QString &line) {
    m_lastLine = line;
    m_lines << line;
    m_output.line(line);
}

void CliConsole::ErrorInHexFile(const QString &ErrorMsg) {
    m_hexError = ErrorMsg;
    // The command's result says it once, with the file and line; the window's "Error: "
    // prefix would double the command line's "error: ".
    m_lastLine = QStringLiteral("Error: ") + ErrorMsg;
}
