/*
 * Runs the read command against destinations of many kinds and looks at the file system
 * afterwards. Refusals are judged twice: by the exit code and message, and by the destination
 * being unchanged. The accepted cases cover overwriting with --force, standard output, and one
 * file per board through a placeholder in the name. Everything is created in temporary folders
 * that vanish with the test.
 */
#include "CliRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

// read writes a new regular file of its own: never through a link, over a device node or over
// an existing file without --force, and it finds that out before the board is touched.
namespace {

// An unreadable file and an empty one both give empty bytes, so callers compare with text that is
// not empty.
QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeText(const QString &path, const QByteArray &text) {
    QFile file(path);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(ReadDestination, RefusedDestinationsAreFoundBeforeTheBoardIsTouched) {
    QTemporaryDir dir;
    const QString target = dir.filePath("target.txt");
    writeText(target, "keep");
    const QString link = dir.filePath("link.hex");
    // The target exists and has known contents, so a write that followed the link would show in
    // it.
    ASSERT_TRUE(QFile::link(target, link));
    const QString existing = dir.filePath("existing.hex");
    writeText(existing, "keep");
    // A node that is not a regular file, of the test's own: a device node of the system would
    // be lost to every program if a broken read replaced it.
    const QString fifo = dir.filePath("fifo.hex");
    // Opening a FIFO for writing blocks until a reader comes, so the kind of file must be found
    // out before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString destination;
        const char *message;
    };
    // The temporary folder itself serves as the directory case and shares its message with the
    // FIFO. The last path fails because its parent folder does not exist.
    const Case cases[] = {
        {link, "is a symbolic link"},
        {fifo, "is not a regular file"},
        {existing, "exists; give --force to overwrite it"},
        {dir.path(), "is not a regular file"},
        {dir.filePath("no-such-folder/out.hex"), "cannot write into"},
    };
    for (const Case &c : cases) {
        const QStringList arguments = QStringList{"read", c.destination, "--enter"} + fastBench(1);
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 5) << describe(arguments, run);
        EXPECT_TRUE(run.err.contains(c.message)) << describe(arguments, run);
        // No mention of the bootloader on stdout means that the board was not yet being moved into
        // it, despite --enter.
        EXPECT_FALSE(run.out.contains("bootloader")) << describe(arguments, run);
    }
    EXPECT_EQ(contentsOf(target), "keep");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentsOf(existing), "keep");
    // lstat looks at the node itself, which shows that the FIFO was neither removed nor replaced
    // by a regular file.
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(ReadDestination, ForceReplacesAFileAndDashWritesToStdout) {
    QTemporaryDir dir;
    const QString existing = dir.filePath("existing.hex");
    writeText(existing, "old");
    QStringList arguments = QStringList{"read", existing, "--force", "--enter"} + fastBench(1);
    CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << describe(arguments, run);
    // The old text is gone and the file starts with a HEX record.
    EXPECT_TRUE(contentsOf(existing).startsWith(":020000040000FA"));

    arguments = QStringList{"read", "-", "--enter"} + fastBench(1);
    run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << describe(arguments, run);
    // Standard output must be a HEX file from its first character to its last, so that it can be
    // piped on. Messages for the user therefore go to stderr.
    EXPECT_TRUE(run.out.startsWith(":020000040000FA")) << describe(arguments, run);
    EXPECT_TRUE(run.out.endsWith(":00000001FF\r\n") || run.out.endsWith(":00000001FF\n"))
        << describe(arguments, run);
    EXPECT_TRUE(run.err.contains("written to standard output")) << describe(arguments, run);
}

TEST(ReadDestination, EveryBoardOfAllGetsItsOwnFile) {
    QTemporaryDir dir;
    // Three boards would share one file name. That is refused as a usage error, and the message
    // names the placeholder that solves it.
    const QStringList refused =
        QStringList{"read", dir.filePath("out.hex"), "--enter", "--all"} + fastBench(3);
    const CliRun refusal = runCli(refused);
    EXPECT_EQ(refusal.exitCode, 2) << describe(refused, refusal);
    EXPECT_TRUE(refusal.err.contains("{port}")) << describe(refused, refusal);
    EXPECT_FALSE(QFile::exists(dir.filePath("out.hex")));

    // Either placeholder makes the names distinct, as each board has its own port and its own
    // serial.
    for (const QString pattern : {"board-{port}.hex", "board-{serial}.hex"}) {
        const QStringList arguments =
            QStringList{"read", dir.filePath(pattern), "--enter", "--all"} + fastBench(3);
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << describe(arguments, run);
    }
    // For board 2 the two patterns give board-1-2.2.hex and board-VB000122.hex.
    for (const QString name : {"board-1-2.1.hex", "board-1-2.2.hex", "board-1-2.3.hex",
                               "board-VB000121.hex", "board-VB000122.hex", "board-VB000123.hex"})
        EXPECT_TRUE(contentsOf(dir.filePath(name)).startsWith(":020000040000FA"))
            << name.toStdString();
}

} // namespace
