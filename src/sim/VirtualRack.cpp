#include "VirtualRack.h"

#include "FirmwareImage.h"
#include "VirtualBoard.h"
#include "VirtualBootloader.h"
#include "VirtualHidController.h"

#include "link/TimeBase.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

namespace {
constexpr uint8_t CmdErase = 0x04;
constexpr uint8_t CmdProgram = 0x05;
const char *const FlashChanged = "flashChanged";
const char *const Serial = "serial";
} // namespace

VirtualRack::VirtualRack(int count, uint16_t boardVid, uint16_t boardPid, QObject *parent)
    : QObject(parent), m_boardVid(boardVid), m_boardPid(boardPid),
      m_controller(std::make_unique<VirtualHidController>()) {
    count = std::clamp(count, 1, MaxBoards);
    for (int index = 1; index <= count; ++index) {
        m_benches.push_back(makeBench(portOf(index), serialOf(index)));
        m_benches.back()->plugBoard();
    }
}

VirtualRack::VirtualRack(const VirtualPlan &plan, qint64 elapsedMs, uint16_t boardVid,
                         uint16_t boardPid, QObject *parent)
    : QObject(parent), m_boardVid(boardVid), m_boardPid(boardPid),
      m_controller(std::make_unique<VirtualHidController>()) {
    for (const VirtualPlanStep &step : plan.steps) {
        if (step.atMs <= elapsedMs) {
            take(step);
            continue;
        }
        // Precise: a coarse timer may fire a twentieth early, before another process of the
        // same run sees the step taken.
        QTimer::singleShot(TimeBase::toReal(int(step.atMs - elapsedMs)), Qt::PreciseTimer, this,
                           [this, step] { take(step); });
    }
}

// The benches leave the bus before the controller goes.
VirtualRack::~VirtualRack() {
    m_benches.clear();
    m_planned.clear();
    m_pulled.clear();
}

QString VirtualRack::portOf(int index) { return QStringLiteral("1-2.%1").arg(index); }

QString VirtualRack::serialOf(int index) {
    // Zeros fill the number up to six digits: index 16 gives 136 and so VB000136.
    return QStringLiteral("VB%1").arg(120 + index, 6, 10, QLatin1Char('0'));
}

VirtualBench *VirtualRack::bench(int index) const {
    if (index < 1 || index > count())
        return nullptr;
    return m_benches[size_t(index - 1)].get();
}

VirtualBench *VirtualRack::benchOnPort(const QString &port) const {
    for (int index = 1; index <= count(); ++index) {
        if (portOf(index) == port)
            return bench(index);
    }
    const auto planned = m_planned.find(port);
    return planned == m_planned.end() ? nullptr : planned->second.get();
}

std::unique_ptr<VirtualBench> VirtualRack::makeBench(const QString &port, const QString &serial) {
    VirtualBoardConfig config;
    config.serial = serial;
    // A flasher reads nothing of the text lines; they only cost reports.
    config.textLines = false;
    auto bench =
        std::make_unique<VirtualBench>(config, m_boardVid, m_boardPid, nullptr, m_controller.get());
    bench->setPhysicalPort(port);
    bench->setProperty(Serial, serial);
    if (m_reportIntervalMs >= 0)
        bench->setReportIntervalMs(m_reportIntervalMs);
    if (m_eraseTimeMs >= 0)
        bench->bootloader()->setEraseTimeMs(m_eraseTimeMs);
    VirtualBench *const raw = bench.get();
    // Only a flash this process changed is kept: another process may have flashed the same
    // board since this one loaded it.
    connect(raw->bootloader(), &VirtualBootloader::commandReceived, raw, [raw](quint8 command) {
        if (command == CmdErase || command == CmdProgram)
            raw->setProperty(FlashChanged, true);
    });
    connect(raw->bootloader(), &VirtualBootloader::resetRequested, raw,
            [this, raw, serial] { saveState(*raw, serial); });
    loadState(*bench, serial);
    return bench;
}

void VirtualRack::take(const VirtualPlanStep &step) {
    const auto present = m_planned.find(step.port);
    if (present != m_planned.end()) {
        VirtualBench &bench = *present->second;
        saveState(bench, bench.property(Serial).toString());
        bench.unplugBoard();
        bench.unplugBootloader();
        // Its leaving is told through the event loop, and a board plugged next must never
        // reuse its devices' addresses: the bench stays until the rack goes.
        m_pulled.push_back(std::move(present->second));
        m_planned.erase(present);
    }
    if (step.kind != VirtualPlanStep::Kind::Plug)
        return;
    auto bench = makeBench(step.port, step.serial);
    bench->plugBoard();
    m_planned[step.port] = std::move(bench);
}

void VirtualRack::setReportIntervalMs(int ms) {
    m_reportIntervalMs = ms;
    for (const auto &bench : m_benches)
        bench->setReportIntervalMs(ms);
    for (const auto &[port, bench] : m_planned)
        bench->setReportIntervalMs(ms);
}

void VirtualRack::setEraseTimeMs(int ms) {
    m_eraseTimeMs = ms;
    for (const auto &bench : m_benches)
        bench->bootloader()->setEraseTimeMs(ms);
    for (const auto &[port, bench] : m_planned)
        bench->bootloader()->setEraseTimeMs(ms);
}

void VirtualRack::setStateFolder(const QString &folder) {
    m_stateFolder = folder;
    for (const auto &bench : m_benches)
        loadState(*bench, bench->property(Serial).toString());
    for (const auto &[port, bench] : m_planned)
        loadState(*bench, bench->property(Serial).toString());
}

void VirtualRack::loadState(VirtualBench &bench, const QString &serial) const {
    if (m_stateFolder.isEmpty())
        return;
    QFile file(QDir(m_stateFolder).filePath(serial + QStringLiteral(".flash")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray program = file.readAll();
    bench.bootloader()->loadFlash(VirtualBootloader::ProgramStart, program);
    const QByteArray &flash = bench.bootloader()->flash();
    const std::optional<FirmwareImage::FirmwareVersion> version = FirmwareImage::readVersion(
        reinterpret_cast<const uint8_t *>(flash.constData()), std::size_t(flash.size()));
    if (version)
        bench.board()->setFirmwareVersion(version->major, version->minor);
}

void VirtualRack::saveState(const VirtualBench &bench, const QString &serial) const {
    if (m_stateFolder.isEmpty() || !bench.property(FlashChanged).toBool())
        return;
    QSaveFile file(QDir(m_stateFolder).filePath(serial + QStringLiteral(".flash")));
    const QByteArray program =
        bench.bootloader()->flash().mid(int(VirtualBootloader::ProgramStart));
    if (file.open(QIODevice::WriteOnly) && file.write(program) == program.size())
        file.commit();
}
