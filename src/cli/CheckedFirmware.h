#pragma once

#include "upgrade/BootloaderState.h"
#include "upgrade/HexSummary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// A HEX file read, checked and summarised once, before any board is touched. Every board's job
// imports these same bytes, so a file that changes on disk meanwhile cannot reach one board
// and not another, and a bad file stops the run with one message.
class CheckedFirmware {
  public:
    // A file larger than this holds no firmware for a bootloader of this kind.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    // Reads the whole file and checks every line; on failure, error names the file, the line
    // and what is wrong with it.
    static std::optional<CheckedFirmware> load(const QString &path, QString &error);
    // The same check on bytes already read (handed to a worker on its standard input); path
    // is the file's name for messages.
    static std::optional<CheckedFirmware> fromText(const QString &path, const QByteArray &text,
                                                   QString &error);

    const QString &path() const { return m_path; }
    QString fileName() const;
    const QByteArray &text() const { return m_text; }
    const HexSummary &scan() const { return m_scan; }
    // SHA-256 of the bytes, in hex: the same on every board's line of a production log.
    const QString &sha256() const { return m_sha256; }

    // What the file holds, for the user to read before anything is erased.
    QString summaryLine() const;
    // Warnings that need no device: data bytes written twice.
    QStringList warnings() const;

    // After the import into a bootloader's regions: one line per region that receives data.
    QStringList regionLines(const HexSummary &imported,
                            const std::array<MemoryRangeRec, MemRangeCount> &ranges) const;
    // Warnings about bytes the import dropped.
    QStringList regionWarnings(const HexSummary &imported) const;
    // Empty when the import placed bytes in the program region; else why nothing may be erased.
    QString programRegionProblem(const HexSummary &imported,
                                 const std::array<MemoryRangeRec, MemRangeCount> &ranges) const;

  private:
    QString m_path;
    QByteArray m_text;
    HexSummary m_scan;
    QString m_sha256;
};
