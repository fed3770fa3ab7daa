// The bootloader reply path with a device that says anything. The input is cut into 64-byte
// packets: the first is taken as the query reply (the regions and packet size that
// programming and read-back then use), the following ones answer each request in turn,
// whatever their first byte. When the packets run out the device leaves the bus.

#include "link/SerialProcesses.h"
#include "link/TimeBase.h"
#include "upgrade/PICUpgradeUtils.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

class SilentConsole : public UpgradeConsole {
  public:
    void writeLine(const QString &) override {}
    void ErrorInHexFile(const QString &) override {}
};

// Answers from the input, at once, so that no wait has to run its time out.
class ScriptedBootloader : public HidDevice {
  public:
    ScriptedBootloader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    HidAttributes Attributes() const override { return {0x04D8, 0x003C}; }
    int OutputReportByteLength() const override { return 65; }
    bool WriteFile(const uint8_t *, int) override {
        while (m_used + 64 <= m_size) {
            THIDPktData packet{};
            std::copy_n(m_data + m_used, 64, packet.begin());
            m_used += 64;
            if (DispatchBootPacket(packet))
                return true;
        }
        linkState().BootLoaderHID = nullptr;
        return true;
    }
    QString path() const override { return QStringLiteral("fuzz:bootloader"); }

  private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_used = 0;
};

// Keeps each run small: the harness, not the program, limits how much it reads and writes.
// The region keeps its length (cut to MaxRegion, or a little below 0 for an end before the
// start) but moves below 68 KiB, so that no run grows an image to tens of MiB.
constexpr int64_t MaxRegion = 0x2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_boot_reply";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lumarek.*=false"));
        return true;
    }();
    (void)quiet;
    static SilentConsole console;
    setUpgradeConsole(&console);
    TimeBase::setScale(0.001);
    if (size < 64)
        return 0;

    resetLinkState();
    resetBootState();
    THIDPktData query{};
    std::copy_n(data, 64, query.begin());
    RxBootInfo(query);

    BootloaderState &state = bootState();
    state.BytesPerAddressProgram = 1;
    state.BytesPerWordProgram = 2;
    const MemoryRangeRec program = state.DeviceData.MemoryRanges[MemProgram];
    const uint32_t start = 0x1000 + (program.MemoryStart & 0xFFFF);
    const int64_t length = std::clamp<int64_t>(
        int64_t(program.MemoryEnd) - int64_t(program.MemoryStart), -16, MaxRegion);
    const uint32_t end = uint32_t(int64_t(start) + length);
    state.ProgramData.assign(std::min<uint32_t>(end, 0x20000), 0x5A);
    state.ReadBackData.assign(0x8080, 0xFF);

    ScriptedBootloader device(data + 64, size - 64);
    linkState().BootLoaderHID = &device;
    Program(start, end, PacketDataFieldSize(state), uint8_t(state.BytesPerAddressProgram),
            uint8_t(state.BytesPerWordProgram));
    GetData(start, end, PacketDataFieldSize(state), BytesPerAddress(state));
    if (end <= MaxImageSize && state.ReadBackData.size() < std::max<uint32_t>(ReadBackMinSize, end))
        __builtin_trap();
    linkState().BootLoaderHID = nullptr;
    return 0;
}
