#pragma once

#include <QString>
#include <cstdint>

// The udev rule that grants the logged-in user the board and its bootloader.
inline const QString HidUdevRuleName = QStringLiteral("60-lumarek.rules");

// True when the node exists but this user may not read and write it. openErrno is the
// error the failed open left (0 when unknown).
bool lacksHidPermission(const QString &path, int openErrno);

// What the user is told, naming the rule that cures it.
QString hidPermissionMessage(const QString &path, uint16_t vendorId, uint16_t productId);
