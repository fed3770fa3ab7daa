#pragma once

#include "VirtualBench.h"
#include "VirtualPlan.h"

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class VirtualHidController;

// Several virtual boards on one bus, as on a USB hub. Either a fixed rack, where board i
// (from 1) sits on port "1-2.i" with serial number "VB" and 120 + i in six digits (board 3:
// port 1-2.3, serial VB000123) from the start, or a rack that plays a plan: boards plugged
// into ports and pulled out at their times. A port holds one board: a board plugged into a
// port still holding one takes the other's place. Every process that builds the same rack
// (the same plan from the same start) sees the same ports and serial numbers.
class VirtualRack : public QObject {
    Q_OBJECT
  public:
    static constexpr int MaxBoards = 16;

    // count is clamped to 1..MaxBoards. The boards are plugged before the controller starts,
    // so its start-up scan reports them.
    explicit VirtualRack(int count, uint16_t boardVid = VirtualBench::DefaultBoardVendorId,
                         uint16_t boardPid = VirtualBench::DefaultBoardProductId,
                         QObject *parent = nullptr);
    // The plan as it stands elapsedMs program milliseconds after its start: the steps up to
    // then are taken at once (before the controller starts), the later ones at their times.
    VirtualRack(const VirtualPlan &plan, qint64 elapsedMs,
                uint16_t boardVid = VirtualBench::DefaultBoardVendorId,
                uint16_t boardPid = VirtualBench::DefaultBoardProductId, QObject *parent = nullptr);
    ~VirtualRack() override;

    static QString portOf(int index);
    static QString serialOf(int index);

    VirtualHidController *controller() const { return m_controller.get(); }
    // Boards of the fixed rack.
    int count() const { return int(m_benches.size()); }
    // index from 1 (fixed rack).
    VirtualBench *bench(int index) const;
    // The bench whose board sits on the port now, of either kind of rack.
    VirtualBench *benchOnPort(const QString &port) const;
    void setReportIntervalMs(int ms);
    void setEraseTimeMs(int ms);

    // A folder that keeps each board's flash by serial number, so that a board keeps its
    // firmware when it is pulled and plugged in again, and every process on the same folder
    // sees what another one flashed. Loads the flash of the boards present now.
    void setStateFolder(const QString &folder);

  private:
    std::unique_ptr<VirtualBench> makeBench(const QString &port, const QString &serial);
    void take(const VirtualPlanStep &step);
    void loadState(VirtualBench &bench, const QString &serial) const;
    void saveState(const VirtualBench &bench, const QString &serial) const;

    uint16_t m_boardVid;
    uint16_t m_boardPid;
    std::unique_ptr<VirtualHidController> m_controller;
    std::vector<std::unique_ptr<VirtualBench>> m_benches;
    // The planned rack's boards by port.
    std::map<QString, std::unique_ptr<VirtualBench>> m_planned;
    std::vector<std::unique_ptr<VirtualBench>> m_pulled;
    int m_reportIntervalMs = -1;
    int m_eraseTimeMs = -1;
    QString m_stateFolder;
};
