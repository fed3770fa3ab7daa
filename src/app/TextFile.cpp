/*
 * Writes text files line by line as raw bytes, and builds the start line in the system locale.
 */
#include "TextFile.h"

#include <QDateTime>
#include <QLocale>
#include <stdexcept>

void TextFile::Rewrite(const QString &fileName) {
    Close();
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(fileName, m_file.errorString())
                                     .toStdString());
}

void TextFile::WriteLn(const QString &line) {
    if (!m_file.isOpen())
        return;
    m_file.write(line.toLatin1());
    m_file.write("\r\n", 2);
    // Hands each line to the system at once, so a later crash of the program does not lose it.
    m_file.flush();
}

void TextFile::Close() {
    if (m_file.isOpen())
        m_file.close();
}

QString programStartLine() {
    const QLocale locale = QLocale::system();
    // One reading of the clock, so date and time cannot fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral("Program Start on ") + locale.toString(now.date(), QLocale::ShortFormat) +
           QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
}
