#pragma once

#include "CliOutput.h"
#include "upgrade/UpgradeConsole.h"

#include <QString>
#include <QStringList>
#include <utility>

// The engine's console on the command line: its lines are printed as they come (the same
// words the upgrade window shows), and the last one and a HEX import error are kept for the
// result's message.
class CliConsole : public UpgradeConsole {
  public:
    explicit CliConsole(CliOutput &output);
    ~CliConsole() override;

    void writeLine(const QString &line) override;
    void ErrorInHexFile(const QString &ErrorMsg) override;

    QString lastLine() const { return m_lastLine; }
    QString hexError() const { return m_hexError; }
    // The lines written since the last call.
    QStringList takeLines() { return std::exchange(m_lines, {}); }

  private:
    CliOutput &m_output;
    QString m_lastLine;
    QString m_hexError;
    QStringList m_lines;
};
