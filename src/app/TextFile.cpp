/*
 * Writes a text file one line at a time through a QFile that takes over a descriptor from POSIX
 * open. Rewrite closes any earlier file before it opens the next, and WriteLn does nothing while
 * no file is open, so callers may write without checking.
 */
#include "TextFile.h"

#include <QDateTime>
#include <QLocale>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

// Opened without following a symbolic link: a link planted where the file belongs (in a
// shared folder, say) would have the program empty and write whatever it points to.
void TextFile::Rewrite(const QString &fileName) {
    Close();
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Kept before the message is built, because later calls may change errno.
        const int error = errno;
        const QString why = error == ELOOP
                                ? QStringLiteral("It is a symbolic link, which is never written "
                                                 "through.")
                                : QString::fromLocal8Bit(std::strerror(error));
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, why).toStdString());
    }
    m_fileName = fileName;
    // AutoCloseHandle makes m_file own the descriptor, so closing m_file releases it; if this open
    // fails, ownership stays here and the descriptor is closed by hand.
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(fileName, m_file.errorString())
                                     .toStdString());
    }
}

void TextFile::WriteLn(const QString &line) {
    if (!m_file.isOpen())
        return;
    m_file.write(line.toLatin1());
    m_file.write("\r\n", 2);
    // Hands each finished line to the system at once, so it outlives a crash of the program.
    m_file.flush();
}

void TextFile::Close() {
    if (m_file.isOpen())
        m_file.close();
}

QString programStartLine() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral("Program Start on ") + locale.toString(now.date(), QLocale::ShortFormat) +
           QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
}
