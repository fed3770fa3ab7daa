/*
 * Appends each record to the log as one compact JSON line and reports success only once the line
 * has been synced to disk. open() comes first; with an empty file name the file stays closed,
 * which append() takes as the log being off.
 */
#include "StationLog.h"

#include <QJsonDocument>
#include <unistd.h>

bool StationLog::open(const QString &fileName, QString &error) {
    if (fileName.isEmpty())
        return true;
    m_file.setFileName(fileName);
    // Unbuffered: the line reaches the file in the one write that append() makes.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    error = QStringLiteral("cannot open the log %1 for appending: %2")
                .arg(fileName, m_file.errorString());
    return false;
}

bool StationLog::append(const QJsonObject &record, QString &error) {
    if (!m_file.isOpen())
        return true;
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    // The tests run in order and stop at the first failure. fsync is needed because a successful
    // write may still sit in the system's cache, where a power cut would lose it.
    if (m_file.write(line) != line.size() || !m_file.flush() || ::fsync(m_file.handle()) != 0) {
        error = QStringLiteral("cannot write the log %1: %2")
                    .arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    return true;
}
