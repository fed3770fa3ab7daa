#pragma once

#include <QLoggingCategory>

// The hidapi + udev backend logs here: QT_LOGGING_RULES="lumarek.hid.debug=true" traces
// every scan, open and close.
Q_DECLARE_LOGGING_CATEGORY(lcHid)
