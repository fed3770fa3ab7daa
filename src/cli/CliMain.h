#pragma once

// The program: parses the command line, finds the devices (USB or the virtual bench) and
// runs the command; returns the exit status.
int runLumarekFlash(int argc, char **argv);
