/*
 * Turns a file name pattern into one board's path, judges whether that path may be written, and
 * writes the image there. write() runs problem() itself, so a caller that checked early is still
 * held to the same rules at the end. Standard output passes the check at once and is written
 * directly, without a temporary file.
 */
#include "ReadDestination.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdio>
#include <sys/stat.h>

namespace {

const QString PortField = QStringLiteral("{port}");
const QString SerialField = QStringLiteral("{serial}");

// Keeps a port or serial from adding a folder level or a control character to the path: "a/b"
// becomes "a_b".
QString fileNameSafe(QString text) {
    for (QChar &c : text) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return text;
}

} // namespace

bool ReadDestination::namesEachBoard(const QString &pattern) {
    return pattern.contains(PortField) || pattern.contains(SerialField);
}

QString ReadDestination::expand(const QString &pattern, const QString &port,
                                const QString &serial) {
    QString path = pattern;
    // Only the inserted values are cleaned; slashes of the pattern itself stay. "out/{port}.hex"
    // with port "1-2" gives "out/1-2.hex", and an empty port gives "out/unknown.hex".
    path.replace(PortField, fileNameSafe(port.isEmpty() ? QStringLiteral("unknown") : port));
    path.replace(SerialField, fileNameSafe(serial.isEmpty() ? QStringLiteral("unknown") : serial));
    return path;
}

QString ReadDestination::problem(const QString &path, bool force) {
    if (path == StandardOutput)
        return {};
    struct stat status {};
    // lstat: a link is judged as itself, never by what it points to.
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0) {
        // Links are tested first: lstat does not report a link as a regular file, so the next test
        // would refuse it with a less exact message.
        if (S_ISLNK(status.st_mode))
            return QStringLiteral("%1 is a symbolic link; give the file itself").arg(path);
        if (!S_ISREG(status.st_mode))
            return QStringLiteral("%1 is not a regular file").arg(path);
        if (!force)
            return QStringLiteral("%1 exists; give --force to overwrite it").arg(path);
    }
    // The image is written beside its destination and renamed over it: the folder must take
    // a new file.
    const QString folder = QFileInfo(path).absolutePath();
    // Creating a file is the real test of the folder. The probe is removed again when it goes out
    // of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".lumarek-flash-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("cannot write into %1: %2").arg(folder, probe.errorString());
    return {};
}

bool ReadDestination::write(const QString &path, const QByteArray &text, bool force,
                            QString &error) {
    if (path == StandardOutput) {
        // fwrite may only fill the buffer, so a full disk or a closed pipe can show first at
        // fflush; both must succeed.
        const bool written =
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size()) &&
            std::fflush(stdout) == 0;
        if (!written)
            error = QStringLiteral("cannot write to standard output");
        return written;
    }
    // Checked again: the read-back took a while, and the path may have changed meanwhile.
    error = problem(path, force);
    if (!error.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and commit() renames it over the path, so a failure
    // before that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
