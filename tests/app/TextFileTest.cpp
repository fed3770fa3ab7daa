// The log and data files as they are made on disk.

#include "app/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Gives an empty array when the file cannot be opened, which then fails the comparison in the
// caller.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TextFile, WritesLatin1LinesEndingInCrLfIntoAnEmptiedFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("LogFile-DareRoZI.txt"));
    {
        // The block closes the old file, so its bytes are on disk before Rewrite opens the same
        // path. Being longer than the new text, it would leave a tail behind if the file were not
        // emptied.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older run, longer than the new one\r\n");
    }
    TextFile file;
    file.Rewrite(path);
    file.WriteLn(QStringLiteral("Program Start \u00e9"));
    file.WriteLn();
    file.Close();
    // In Latin-1 the accented letter is the single byte E9, where UTF-8 would need two. With both
    // line ends the file has 15 + 2 + 2 = 19 bytes.
    EXPECT_EQ(readFile(path), QByteArray("Program Start \xe9\r\n\r\n"));
    EXPECT_EQ(file.fileName(), path);
}

// A link planted where the file belongs would have the program empty and overwrite what it
// points to.
TEST(TextFile, NeverWritesThroughASymbolicLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("precious.txt"));
    {
        QFile precious(target);
        ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
        precious.write("keep me");
    }
    const QString path = dir.filePath(QStringLiteral("DataFile-DareRoZI.txt"));
    ASSERT_TRUE(QFile::link(target, path));

    TextFile file;
    try {
        file.Rewrite(path);
        file.WriteLn(QStringLiteral("Program Start"));
        // Reached only when neither call threw.
        ADD_FAILURE() << "the file was opened through the link";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("symbolic link")))
            << error.what();
        // The message has to name the link itself, the path the program asked for.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(path)) << error.what();
    }
    EXPECT_FALSE(file.isOpen());
    // Unchanged content rules out both emptying and writing through the link.
    EXPECT_EQ(readFile(target), QByteArray("keep me"));
}

} // namespace
