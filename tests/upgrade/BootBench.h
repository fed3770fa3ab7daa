#pragma once

#include "BootTestSupport.h"
#include "link/EventWait.h"
#include "sim/VirtualBootloader.h"
#include "sim/VirtualHidController.h"

// The virtual bootloader on a virtual bus, held as BootLoaderHID, its reports handed to the
// reply handlers the way the upgrade window hands them on. RESET_DEVICE takes it off the bus.
class BootBench : public HidControllerEvents {
  public:
    BootBench() {
        controller.setEvents(this);
        controller.plug(&bootloader);
        controller.start();
        HidDevice *held = nullptr;
        controller.CheckOutByIndex(held, 0);
        linkState().BootLoaderHID = held;
        QObject::connect(&bootloader, &VirtualBootloader::resetRequested, &controller,
                         [this] { controller.unplug(&bootloader); });
    }
    ~BootBench() override {
        controller.setEvents(nullptr);
        if (linkState().BootLoaderHID == &bootloader)
            linkState().BootLoaderHID = nullptr;
    }

    // Sends a request the way the upgrade window does and waits for its reply.
    bool ask(void (*request)(), int boundMs = 1000) {
        bootState().PICResponseReceived = false;
        request();
        return waitForEvents([] { return bootState().PICResponseReceived; }, boundMs,
                             [] { return linkState().BootLoaderHID == nullptr; });
    }

    void JvHidCtrlArrival(HidDevice *) override {}
    void JvHidCtrlDeviceUnplug(HidDevice *HidDev) override {
        if (HidDev == linkState().BootLoaderHID)
            linkState().BootLoaderHID = nullptr;
    }
    void JvHidCtrlDeviceChange() override {}
    bool JvHidCtrlEnumerate(HidDevice *, int) override { return true; }
    void JvHidCtrlDeviceData(HidDevice *, uint8_t, const uint8_t *Data, uint16_t Size) override {
        THIDPktData packet{};
        std::copy_n(Data, std::min<int>(Size, 64), packet.begin());
        DispatchBootPacket(packet);
    }
    void JvHidCtrlDeviceDataError(HidDevice *, int) override {}

    VirtualBootloader bootloader;
    VirtualHidController controller;
};
