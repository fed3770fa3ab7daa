#pragma once

#include <QByteArray>
#include <QString>

// True when the report descriptor declares report IDs: hidraw then hands over each input
// report with its ID byte first. The board and the bootloader declare none.
bool usesReportIds(const QByteArray &descriptor);

// The descriptor of a hidraw node from sysfs (/dev/hidrawN); empty when it cannot be read.
QByteArray readHidrawReportDescriptor(const QString &hidrawPath);
