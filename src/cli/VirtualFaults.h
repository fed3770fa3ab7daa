#pragma once

#include <QString>
#include <QStringList>

class VirtualRack;

// Faults of the virtual bench for tests, one per text PORT:KIND[:N]:
//   bootloader-unplug:N   the bootloader on PORT leaves the bus after N more reports
//   bootloader-silent     the bootloader on PORT never answers
//   board-silent          the board on PORT never answers
//   verify-corrupt        the bootloader on PORT spoils the data it reads back
//   locked                the board and bootloader on PORT refuse this user
// False with error set for a text it does not know.
bool applyVirtualFaults(VirtualRack &rack, const QStringList &faults, QString &error);
