#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// Layout of the board's application image as the virtual bench and the sample firmware
// generator share it. Addresses are device addresses, one byte each.
namespace FirmwareImage {

inline constexpr uint32_t ProgramStart = 0x1000;
// First address past the program region.
inline constexpr uint32_t ProgramEnd = 0x8000;

// The application names its version at a fixed place: a signature, then major and minor.
inline constexpr uint32_t VersionRecordAddress = 0x1008;
inline constexpr std::array<uint8_t, 4> VersionSignature = {'L', 'M', 'R', 'K'};
inline constexpr std::size_t VersionRecordSize = VersionSignature.size() + 2;

struct FirmwareVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
};

// The version record of an image indexed by device address; none when the image is too
// short or the signature is missing (an erased or foreign image).
inline std::optional<FirmwareVersion> readVersion(const uint8_t *image, std::size_t size) {
    if (image == nullptr || size < VersionRecordAddress + VersionRecordSize)
        return std::nullopt;
    const uint8_t *record = image + VersionRecordAddress;
    for (std::size_t i = 0; i < VersionSignature.size(); ++i) {
        if (record[i] != VersionSignature[i])
            return std::nullopt;
    }
    return FirmwareVersion{record[VersionSignature.size()], record[VersionSignature.size() + 1]};
}

// Writes the version record into an image indexed by device address that reaches past it.
inline bool writeVersion(uint8_t *image, std::size_t size, FirmwareVersion version) {
    if (image == nullptr || size < VersionRecordAddress + VersionRecordSize)
        return false;
    uint8_t *record = image + VersionRecordAddress;
    for (std::size_t i = 0; i < VersionSignature.size(); ++i)
        record[i] = VersionSignature[i];
    record[VersionSignature.size()] = version.major;
    record[VersionSignature.size() + 1] = version.minor;
    return true;
}

} // namespace FirmwareImage
