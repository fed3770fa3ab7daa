/*
 * Defines the logging category that the HID code's messages share.
 */
#include "HidLog.h"

Q_LOGGING_CATEGORY(lcHid, "lumarek.hid")
