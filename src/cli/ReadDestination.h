#pragma once

#include <QByteArray>
#include <QString>

// Where read writes the image: a new regular file (an existing one only with --force), never
// through a symbolic link and never onto a device node or anything else that is not a regular
// file; "-" is standard output. Checked before the board is touched, and again just before
// the image is written.
namespace ReadDestination {

inline const QString StandardOutput = QStringLiteral("-");

// With --all each board needs a file of its own: the name holds {port} or {serial}.
bool namesEachBoard(const QString &pattern);
// The file name for one board; characters that cannot stand in a file name become '_'.
QString expand(const QString &pattern, const QString &port, const QString &serial);

// Empty when the image may be written to path; otherwise why not.
QString problem(const QString &path, bool force);

// Writes the image; false with error set when it could not.
bool write(const QString &path, const QByteArray &text, bool force, QString &error);

} // namespace ReadDestination
