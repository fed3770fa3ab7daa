// The flashing station at full-speed USB timing: 16 boards arriving within one second on 16
// ports of the virtual bench (1 ms per report, the erase at its default second), each flashed
// by the built lumarek-flash station as the installed program runs it, against one board
// alone on the same bench. The times come from the station's own production log: a board's
// line holds its seconds per phase (arrival to result) and the time it finished.
//
// Last lines: station16_vs_one=<time until all 16 are done / time for one board alone> and
// station_start_ms=<median time from a board's arrival to its first bootloader request>,
// with the part of it spent in the board's own handshake and bootloader start beside it.
// Each board's time counts from its own arrival, as the single board's does, so the spread
// of the arrivals (which no station can shorten) is not charged to it: "all 16 done" is the
// slowest board's arrival to its result. The wall time from the first arrival to the last
// result is printed on each run's line as well.

#include "Median.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 3;
constexpr int Boards = 16;
// The 16 arrivals spread over this many milliseconds.
constexpr int ArrivalSpreadMs = 900;

struct Board {
    double arrivedMs = 0;
    double finishedMs = 0;
    double startMs = 0;
    double handshakeAndBootloaderMs = 0;
    bool ok = false;
};

double secondsSum(const QJsonObject &seconds) {
    double sum = 0;
    for (const QJsonValue &value : seconds)
        sum += value.toDouble();
    return sum;
}

// One station run over the plan; the boards as its log tells them, none when it failed.
std::vector<Board> stationRun(const QTemporaryDir &dir, const QString &plan, int boards) {
    const QString log = dir.filePath(QStringLiteral("log-%1.jsonl").arg(boards));
    QFile::remove(log);
    QProcess process;
    process.start(QStringLiteral(LUMAREK_BINARY_DIR "/bin/lumarek-flash"),
                  {QStringLiteral("station"),
                   QStringLiteral(LUMAREK_BINARY_DIR "/bin/sample-firmware-2.0.hex"),
                   QStringLiteral("--quiet"), QStringLiteral("--log"), log,
                   QStringLiteral("--count"), QString::number(boards),
                   QStringLiteral("--virtual-plan"), plan, QStringLiteral("--virtual-report-ms"),
                   QStringLiteral("1")});
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
        return {};
    }
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Board> result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue;
        const QJsonObject seconds = object.value(QStringLiteral("seconds")).toObject();
        Board board;
        board.finishedMs =
            double(QDateTime::fromString(object.value(QStringLiteral("time")).toString(),
                                         Qt::ISODateWithMs)
                       .toMSecsSinceEpoch());
        board.arrivedMs = board.finishedMs - secondsSum(seconds) * 1000.0;
        board.startMs = object.value(QStringLiteral("start_ms")).toDouble();
        board.handshakeAndBootloaderMs = (seconds.value(QStringLiteral("handshake")).toDouble() +
                                          seconds.value(QStringLiteral("enter")).toDouble()) *
                                         1000.0;
        board.ok = object.value(QStringLiteral("result")).toString() == QLatin1String("ok");
        result.push_back(board);
    }
    return result;
}

QString writePlan(const QTemporaryDir &dir, int boards) {
    const QString name = dir.filePath(QStringLiteral("plan-%1.txt").arg(boards));
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < boards; ++i)
        file.write(QStringLiteral("%1 plug 1-2.%2 VB%3\n")
                       .arg(boards > 1 ? i * ArrivalSpreadMs / (boards - 1) : 0)
                       .arg(i + 1)
                       .arg(400 + i + 1, 6, 10, QLatin1Char('0'))
                       .toUtf8());
    return name;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString onePlan = writePlan(dir, 1);
    const QString allPlan = writePlan(dir, Boards);

    std::printf("lumarek-flash station: sample firmware 2.0, 1 ms per report, erase 1 s; %d boards "
                "arriving within %d ms on %d ports, against one board alone\n",
                Boards, ArrivalSpreadMs, Boards);
    std::vector<double> oneMs, allMs, slowestMs, starts, ownParts;
    bool allOk = true;
    for (int run = 0; run < Runs; ++run) {
        const std::vector<Board> one = stationRun(dir, onePlan, 1);
        const std::vector<Board> all = stationRun(dir, allPlan, Boards);
        if (one.size() != 1 || all.size() != size_t(Boards)) {
            std::printf("run %d: the station did not finish every board\n", run + 1);
            return 1;
        }
        double first = all.front().arrivedMs, last = all.front().finishedMs, slowest = 0;
        for (const Board &board : all) {
            slowest = std::max(slowest, board.finishedMs - board.arrivedMs);
            first = std::min(first, board.arrivedMs);
            last = std::max(last, board.finishedMs);
            starts.push_back(board.startMs);
            ownParts.push_back(board.handshakeAndBootloaderMs);
            allOk = allOk && board.ok;
        }
        allOk = allOk && one.front().ok;
        oneMs.push_back(one.front().finishedMs - one.front().arrivedMs);
        allMs.push_back(last - first);
        slowestMs.push_back(slowest);
        std::printf("run %d: one board alone %.0f ms; of %d boards the slowest %.0f ms from its "
                    "arrival to its result (first arrival to last result %.0f ms)\n",
                    run + 1, oneMs.back(), Boards, slowest, allMs.back());
    }
    if (!allOk)
        std::printf("NOT EVERY BOARD ENDED OK\n");
    std::printf("station16_vs_one=%.3f\n", median(slowestMs) / median(oneMs));
    std::printf("station_start_ms=%.0f (of which the board's own handshake and bootloader start: "
                "%.0f ms)\n",
                median(starts), median(ownParts));
    return allOk ? 0 : 1;
}
