// HEX import of arbitrary text. The first bytes choose the memory layout (bytes per address
// of each region kind and the image length), the rest is the file.

#include "upgrade/PICUpgradeUtils.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <cstddef>
#include <cstdint>

namespace {

class SilentConsole : public UpgradeConsole {
  public:
    void writeLine(const QString &) override {}
    void ErrorInHexFile(const QString &ErrorMsg) override {
        // The message is for the user: it must never be empty.
        if (ErrorMsg.isEmpty())
            __builtin_trap();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static SilentConsole console;
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lumarek.*=false"));
        return true;
    }();
    (void)quiet;
    setUpgradeConsole(&console);
    if (size < 4)
        return 0;

    resetBootState();
    BootloaderState &state = bootState();
    state.BytesPerAddressProgram = data[0] % 4;
    state.BytesPerAddressEEPROM = data[1] % 4;
    state.BytesPerAddressConfig = data[2] % 4;
    SetMemoryRange(MemProgram, 0x1000, 0x7000);
    SetMemoryRange(MemEEPROM, 0xF000, 0x100);
    SetMemoryRange(MemConfig, 0x300000, 14);
    SetMemoryRange(MemUserID, 0x200000, 8);
    static const size_t imageSizes[] = {0, 0x100, 0x8080, 0x10080};
    state.ProgramData.assign(imageSizes[data[3] % 4], 0xFF);

    QBuffer file;
    file.setData(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    file.open(QIODevice::ReadOnly);
    const bool imported = ImportHexFile(file);
    if (file.isOpen() || state.ProgramData.size() != imageSizes[data[3] % 4])
        __builtin_trap();
    (void)imported;
    return 0;
}
