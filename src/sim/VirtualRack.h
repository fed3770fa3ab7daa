#pragma once

#include "VirtualBench.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class VirtualHidController;

// Several virtual boards on one bus, as on a USB hub: board i (from 1) sits on port
// "1-2.i" with serial number "VB" and 120 + i in six digits (board 3: port 1-2.3, serial
// VB000123), and its bootloader appears on the same port. Every process that builds a rack
// of the same size sees the same ports and serial numbers.
class VirtualRack : public QObject {
    Q_OBJECT
  public:
    static constexpr int MaxBoards = 16;

    // count is clamped to 1..MaxBoards. The boards are plugged before the controller starts,
    // so its start-up scan reports them.
    explicit VirtualRack(int count, uint16_t boardVid = VirtualBench::DefaultBoardVendorId,
                         uint16_t boardPid = VirtualBench::DefaultBoardProductId,
                         QObject *parent = nullptr);
    ~VirtualRack() override;

    static QString portOf(int index);
    static QString serialOf(int index);

    VirtualHidController *controller() const { return m_controller.get(); }
    int count() const { return int(m_benches.size()); }
    // index from 1.
    VirtualBench *bench(int index) const;
    void setReportIntervalMs(int ms);
    void setEraseTimeMs(int ms);

  private:
    std::unique_ptr<VirtualHidController> m_controller;
    std::vector<std::unique_ptr<VirtualBench>> m_benches;
};
