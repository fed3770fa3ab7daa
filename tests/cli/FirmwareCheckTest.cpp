/*
 * Runs the command line program on virtual boards with HEX files that are useless, damaged or
 * good, and judges by exit code and output how far each run went. The useless and damaged files
 * are written into a temporary folder, the damaged one derived from the sample firmware. What must
 * not have happened is shown by words missing from the output, so these tests depend on the
 * wording of the program's messages.
 */
#include "CliRun.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

// The HEX file of flash and verify is read, checked and summarised once, before any board is
// touched; a file that holds nothing for the program region erases nothing.
namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// The sample firmware with its third line's checksum spoilt.
QByteArray sampleWithBadChecksumOnLine3() {
    QFile sample(sampleFirmware());
    EXPECT_TRUE(sample.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = sample.readAll().split('\n');
    QByteArray &third = lines[2];
    // Splitting at '\n' leaves a '\r' on lines that had one, so the last checksum digit is then
    // the second character from the end.
    const int at = third.endsWith('\r') ? int(third.size()) - 2 : int(third.size()) - 1;
    // The new digit differs from the old one and is still a hex digit, so the line stays well
    // formed and just its checksum is wrong.
    third[at] = third[at] == '0' ? '1' : '0';
    return lines.join('\n');
}

TEST(FirmwareCheck, AFileWithNothingForTheProgramRegionErasesNothing) {
    QTemporaryDir dir;
    // The first record sets the upper address half to 0x0030, so the two data bytes lie at
    // 0x00300000, outside the program region. Both checksums are right, which leaves the address
    // as the reason for the refusal.
    const QString file =
        writeFile(dir, "cfg.hex", ":020000040030CA\r\n:0200000012EFFD\r\n:00000001FF\r\n");
    // Covers one board chosen by port with text output, and all boards with JSON output.
    for (const bool all : {false, true}) {
        QStringList arguments = QStringList{"flash", file, "--enter"} + fastBench(2);
        arguments << (all ? "--all" : "--port") << (all ? "--json" : "1-2.2");
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 5) << describe(arguments, run);
        EXPECT_FALSE((run.out + run.err).contains("Erase")) << describe(arguments, run);
        EXPECT_TRUE((run.out + run.err).contains("nothing for the program region"))
            << describe(arguments, run);
        if (all) {
            for (const QJsonValue &board : run.json().value("boards").toArray()) {
                // The boards come back running their old firmware, although the command itself
                // ends with 5.
                EXPECT_EQ(board["firmware_after"].toString(), "1.6") << describe(arguments, run);
                EXPECT_EQ(board["exit_code"].toInt(), 5) << describe(arguments, run);
            }
        } else {
            EXPECT_TRUE(run.out.contains("back with firmware 1.6")) << describe(arguments, run);
        }
    }
}

TEST(FirmwareCheck, ABadFileStopsBeforeAnyBoardIsTouched) {
    QTemporaryDir dir;
    const QString file = writeFile(dir, "badsum.hex", sampleWithBadChecksumOnLine3());
    const QStringList arguments = QStringList{"flash", file, "--enter", "--all"} + fastBench(8);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 5) << describe(arguments, run);
    // With eight boards selected, one mention shows that the file is not read again for each
    // board.
    EXPECT_EQ(run.err.count("line 3"), 1) << describe(arguments, run);
    EXPECT_EQ(run.err.count("Line checksum is bad"), 1) << describe(arguments, run);
    // Neither the board table nor the line that announces the parallel work may have been printed.
    EXPECT_FALSE(run.out.contains("Port")) << describe(arguments, run);
    EXPECT_FALSE(run.out.contains("at once")) << describe(arguments, run);
}

TEST(FirmwareCheck, TheFileIsSummarisedOnceBeforeTheBoardsAreWorkedOn) {
    const QStringList arguments =
        QStringList{"flash", sampleFirmware(), "--enter", "--all"} + fastBench(3);
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << describe(arguments, run);
    EXPECT_EQ(run.out.count("sample-firmware-2.0.hex: 6144 bytes of data at 0x00001000"), 1)
        << describe(arguments, run);
    // Both texts are known to be wanted here; the comparison adds that the summary precedes the
    // start of the work.
    EXPECT_LT(run.out.indexOf("6144 bytes of data"), run.out.indexOf("at once"))
        << describe(arguments, run);
}

} // namespace
