// Writes the sample firmware that the virtual board can be upgraded with: an Intel HEX image
// of the program region, some kilobytes of pseudo-random code bytes and the version record.
// The same arguments always give the same file.

#include "sim/FirmwareImage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t CodeBytes = 6 * 1024;
constexpr uint32_t BytesPerLine = 16;

// A small fixed generator (xorshift32): the image must not change between builds.
class CodeBytesSource {
  public:
    uint8_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return uint8_t(m_state >> 24);
    }

  private:
    uint32_t m_state = 0x4C4D524B;
};

std::string hexRecord(uint8_t type, uint16_t address, const uint8_t *data, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::vector<uint8_t> bytes = {uint8_t(count), uint8_t(address >> 8), uint8_t(address), type};
    bytes.insert(bytes.end(), data, data + count);
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = uint8_t(sum + b);
    bytes.push_back(uint8_t(-sum));
    std::string line = ":";
    for (uint8_t b : bytes) {
        line += digits[b >> 4];
        line += digits[b & 0x0F];
    }
    return line + "\r\n";
}

bool parseVersionPart(const char *text, uint8_t &value) {
    char *end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 0 || number > 255)
        return false;
    value = uint8_t(number);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    FirmwareImage::FirmwareVersion version{2, 0};
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.hex [MAJOR MINOR]\n", argv[0]);
        return 2;
    }
    if (argc == 4 &&
        (!parseVersionPart(argv[2], version.major) || !parseVersionPart(argv[3], version.minor))) {
        std::fprintf(stderr, "%s: the version parts must be numbers from 0 to 255\n", argv[0]);
        return 2;
    }

    // The image is indexed by device address; only the code stretch is written out, the rest
    // of the program region stays blank.
    const uint32_t codeEnd = FirmwareImage::ProgramStart + CodeBytes;
    std::vector<uint8_t> image(codeEnd, 0xFF);
    CodeBytesSource source;
    for (uint32_t address = FirmwareImage::ProgramStart; address < codeEnd; ++address)
        image[address] = source.next();
    FirmwareImage::writeVersion(image.data(), image.size(), version);

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    uint32_t upper = UINT32_MAX;
    for (uint32_t address = FirmwareImage::ProgramStart; address < codeEnd;
         address += BytesPerLine) {
        if (address >> 16 != upper) {
            upper = address >> 16;
            const uint8_t linear[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            out << hexRecord(0x04, 0, linear, 2);
        }
        const uint32_t count = std::min(BytesPerLine, codeEnd - address);
        out << hexRecord(0x00, uint16_t(address), image.data() + address, count);
    }
    out << hexRecord(0x01, 0, nullptr, 0);
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: writing %s failed\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
