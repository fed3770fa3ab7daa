#pragma once

#include <QFile>
#include <QJsonObject>
#include <QString>

// The station's production log: one JSON object per finished board, one line each,
// appended. Each line goes out in one write and is flushed to the disk (fsync) before
// append() returns, so a crash or a power cut leaves whole lines only.
class StationLog {
  public:
    // Without a file name the log is off and every append succeeds.
    bool open(const QString &fileName, QString &error);
    bool isOpen() const { return m_file.isOpen(); }
    bool append(const QJsonObject &record, QString &error);

  private:
    QFile m_file;
};
