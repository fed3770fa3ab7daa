#pragma once

#include "BootloaderState.h"

#include <QByteArray>
#include <cstdint>

// An image as an Intel HEX text: an extended linear address record (type 04) before the
// first data record and wherever the upper 16 address bits change, data records of 16 bytes
// that never cross a 64 KB boundary, and the end-of-file record. Image bytes at indexes
// StartAddress..EndAddress - 1 are written at those addresses (one byte per address); indexes
// past the image are written as 0xFF, blank flash.
QByteArray ExportHexFile(const ProgramDataType &Image, uint32_t StartAddress, uint32_t EndAddress);
