#pragma once

#include <QLoggingCategory>

// Bootloader traffic and the upgrade console's lines.
Q_DECLARE_LOGGING_CATEGORY(lcBoot)
