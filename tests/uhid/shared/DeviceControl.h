#pragma once

#include <QString>

// Sends one command line to the device program in the test machine (plug, unplug, stream,
// stop), through the control FIFO named by LUMAREK_UHID_CONTROL. Throws std::runtime_error
// when the FIFO cannot be written.
void deviceCommand(const QString &line);

// Whether this run has a device program to talk to (LUMAREK_UHID_CONTROL is set).
bool hasDeviceProgram();
